// The frame loops: rotation, frame counts, the calls of a frame, the
// painter's order, the pixels shown, and input ending the saver mid-frame.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "app/startup.h"
#include "platform/headless/headless.h"
#include "saver/cycle.h"
#include "saver/frame_loop.h"
#include "saver/rotate_point.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"
#include "tests/core/fixture.h"

namespace {

using fixture::CallsStartingWith;
using fixture::CountCalls;
using fixture::FromBits;

const float kQuarterTurn = FromBits(0x3FC90FDC);  // 1.5707964
const float kSpeed1 = FromBits(0x3C8EFA36);
const float kSpeed45 = FromBits(0x3F490FDC);

TEST(RotatePoint, TurnsAboutXThenYThenZ) {
  const struct {
    std::int16_t x, y, z;
    float ax, ay, az;
    RotatedPoint expected;
  } cases[] = {
      {0, 100, 0, 0, 0, 0, {0, 100, 0}},
      {0, 100, 0, kQuarterTurn, 0, 0, {0, 0, 100}},
      {0, 100, 0, 3.141593f, 0, 0, {0, -100, 0}},
      {0, 1, 0, kSpeed45, 0, 0, {0, 1, 1}},
      {-1, 0, 0, 0, kSpeed45, 0, {-1, 0, -1}},
      {10, 0, 0, 0, 0, kQuarterTurn, {0, 10, 0}},
      {0, 10, 0, kQuarterTurn, kQuarterTurn, 0, {-10, 0, 0}},
      // 30 degrees: x 2.6 rounds to 3, z 1.5 to 2 (halves to even).
      {3, 0, 0, 0, FromBits(0x3F060A92), 0, {3, 0, 2}},
  };
  for (const auto& c : cases) {
    const RotatedPoint p = RotatePoint(c.x, c.y, c.z, c.ax, c.ay, c.az);
    EXPECT_EQ(p.x, c.expected.x) << c.x << "," << c.y << "," << c.z << " "
                                 << c.ax << "," << c.ay << "," << c.az;
    EXPECT_EQ(p.y, c.expected.y) << c.x << "," << c.y << "," << c.z << " "
                                 << c.ax << "," << c.ay << "," << c.az;
    EXPECT_EQ(p.z, c.expected.z) << c.x << "," << c.y << "," << c.z << " "
                                 << c.ax << "," << c.ay << "," << c.az;
  }
}

// The plain way: every sine and cosine taken afresh for each point.
RotatedPoint RotatedAfresh(std::int16_t x, std::int16_t y, std::int16_t z,
                           float ax, float ay, float az) {
  const double px = float(x), py = float(y), pz = float(z);
  const float y1 = float(py * std::cos(double(ax)) - pz * std::sin(double(ax)));
  const float z1 = float(py * std::sin(double(ax)) + pz * std::cos(double(ax)));
  const float x2 = float(px * std::cos(double(ay)) - z1 * std::sin(double(ay)));
  const float z2 = float(px * std::sin(double(ay)) + z1 * std::cos(double(ay)));
  auto round = [](double v) { return std::int32_t(std::nearbyint(v)); };
  return {round(x2 * std::cos(double(az)) - y1 * std::sin(double(az))),
          round(x2 * std::sin(double(az)) + y1 * std::cos(double(az))),
          round(z2)};
}

TEST(RotatePoint, AnglesKeptFromTheLastPointTurnAsWorkingThemOutAfresh) {
  // Runs of one angle, as a frame's strips have, and changes between them,
  // 0 and -0 among them (a backward turn's last frame).
  const float angles[] = {0.0f,    0.0f, -0.0f,   -0.0f,   kSpeed1,
                          kSpeed1, 3.0f, kSpeed1, -2.5f,   -0.0f,
                          0.0f,    6.2f, 6.2f,    kSpeed45};
  int points = 0;
  for (const float a : angles) {
    for (int i = -40; i <= 40; i += 7) {
      const auto x = std::int16_t(i * 13), y = std::int16_t(i * -5),
                 z = std::int16_t(i);
      for (const auto& [ax, ay, az] :
           {std::tuple{a, 0.0f, 0.0f}, std::tuple{0.0f, a, 0.0f}}) {
        const RotatedPoint kept = RotatePoint(x, y, z, ax, ay, az);
        const RotatedPoint afresh = RotatedAfresh(x, y, z, ax, ay, az);
        EXPECT_EQ(kept.x, afresh.x) << a << " " << i;
        EXPECT_EQ(kept.y, afresh.y) << a << " " << i;
        EXPECT_EQ(kept.z, afresh.z) << a << " " << i;
        ++points;
      }
    }
  }
  EXPECT_EQ(points, 14 * 12 * 2);
}

TEST(FrameLoop, TheFullTurnIsTwiceThreePointOneFourOneFiveNineThree) {
  EXPECT_EQ(fixture::Bits(FullTurn()), 0x40C90FDCu);
}

// Runs one revolution of `motion` on a 25 x 13 screen at scale 0.2: a cycle
// image of 5 x 3 pixels at (10, 5) on a 25 x 13 canvas.
std::optional<int> Revolution(Motion motion, float step, float depth = 0.5f) {
  fixture::FreshSaver(25, 13, 0.2f, 0.2f, step, depth);
  headless::SetRandomNumbers({0, 0.5, 0.5, (int(motion) + 0.5) / 4});
  return headless::Run([] {
    frmScreen::Load();
    NewCycle();
    AllocateStrips();
    StartMotion();
  });
}

std::size_t Frames() { return CountCalls("BitBlt("); }

TEST(FrameLoop, FrameCountsFollowTheSinglePrecisionAngle) {
  const struct {
    Motion motion;
    float step;
    std::size_t frames;
  } cases[] = {
      {Motion::TumbleForward, kSpeed1, 361},
      {Motion::TumbleBackward, kSpeed1, 361},
      {Motion::SpinForward, kSpeed1, 361},
      {Motion::SpinBackward, kSpeed1, 361},
      {Motion::TumbleForward, kSpeed45, 9},
      {Motion::TumbleBackward, kSpeed45, 8},
      {Motion::SpinForward, kSpeed45, 9},
      {Motion::SpinBackward, kSpeed45, 8},
      {Motion::TumbleBackward, 0, 0},  // -1 x 0 is -0, not below zero
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Revolution(c.motion, c.step), std::nullopt);
    EXPECT_EQ(Frames(), c.frames) << int(c.motion) << " at " << c.step;
    const int strips = saver.stripCount;
    EXPECT_EQ(headless::PumpCount(), int(c.frames) * (2 * strips + 1));
  }
}

// The calls of one frame, from the clear to the present.
std::vector<std::string> FrameCalls(std::size_t frame) {
  const auto& calls = headless::Calls();
  std::size_t seen = 0;
  std::vector<std::string> result;
  for (const std::string& call : calls) {
    if (call.rfind("GetStockObject", 0) == 0) ++seen;
    if (seen == frame) result.push_back(call);
  }
  return result;
}

TEST(FrameLoop, AtAngleZeroEveryStripKeepsItsPlaceAndLength) {
  ASSERT_EQ(Revolution(Motion::TumbleForward, kSpeed45), std::nullopt);
  // dc2 is the canvas, dc5 the cycle image; all z are 0, so the strips go
  // from the last to the first, and strip 1 is the bottom row.
  const std::vector<std::string> expected = {
      "GetStockObject(4)=BLACK_BRUSH",
      "SelectObject(dc2,BLACK_BRUSH)=default",
      "Rectangle(dc2,0,0,25,13)",
      "SelectObject(dc2,default)=BLACK_BRUSH",
      "StretchBlt(dc2,10,5,5,1,dc5,0,0,5,1,SRCCOPY)",
      "StretchBlt(dc2,10,6,5,1,dc5,0,1,5,1,SRCCOPY)",
      "StretchBlt(dc2,10,7,5,1,dc5,0,2,5,1,SRCCOPY)",
      "GetDC(frmScreen)=dc6",
      "BitBlt(dc6,0,0,25,13,dc2,0,0,SRCCOPY)",
      "ReleaseDC(frmScreen,dc6)",
  };
  EXPECT_EQ(FrameCalls(1), expected);
}

TEST(FrameLoop, AtFortyFiveDegreesNearStripsAreLongerAndDrawnLast) {
  ASSERT_EQ(Revolution(Motion::TumbleForward, kSpeed45), std::nullopt);
  // Strip 3 (top row, y -1) turns away: z -1, length round(4.5) = 4; strip
  // 1 (bottom row) comes near: z 1, length round(5.5) = 6, centred at
  // round(10 - 0.5) = 10.
  const std::vector<std::string> strips = {
      "StretchBlt(dc2,10,5,4,1,dc5,0,0,5,1,SRCCOPY)",
      "StretchBlt(dc2,10,6,5,1,dc5,0,1,5,1,SRCCOPY)",
      "StretchBlt(dc2,10,7,6,1,dc5,0,2,5,1,SRCCOPY)",
  };
  const std::vector<std::string> frame = FrameCalls(2);
  ASSERT_EQ(frame.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(frame.begin() + 4, frame.begin() + 7),
            strips);

  // At 225 degrees the bottom row has turned over to the back and up: it
  // is drawn first, short; the top row, now at the bottom, last and long.
  const std::vector<std::string> later = FrameCalls(6);
  ASSERT_EQ(later.size(), 10u);
  EXPECT_EQ(later[4], "StretchBlt(dc2,10,5,4,1,dc5,0,2,5,1,SRCCOPY)");
  EXPECT_EQ(later[6], "StretchBlt(dc2,10,7,6,1,dc5,0,0,5,1,SRCCOPY)");
}

TEST(FrameLoop, ColumnsSpinAboutTheVerticalAxis) {
  ASSERT_EQ(Revolution(Motion::SpinForward, kSpeed45), std::nullopt);
  const std::vector<std::string> first = FrameCalls(1);
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ(first[4], "StretchBlt(dc2,10,5,1,3,dc5,0,0,1,3,SRCCOPY)");
  EXPECT_EQ(first[8], "StretchBlt(dc2,14,5,1,3,dc5,4,0,1,3,SRCCOPY)");
  // At 45 degrees the rightmost column (strip 1, x 2) comes to x 1.41 -> 1
  // and z 1: length round(3.5) = 4, top round(5 - 0.5) = 4; the nearest,
  // drawn last.
  const std::vector<std::string> second = FrameCalls(2);
  EXPECT_EQ(second[8], "StretchBlt(dc2,13,4,1,4,dc5,4,0,1,3,SRCCOPY)");
}

TEST(FrameLoop, TheFirstFrameShowsTheCycleImageUnchangedAtItsPlace) {
  for (Motion motion : {Motion::TumbleForward, Motion::SpinForward}) {
    // So large a step that the turn ends after its first frame, at angle 0.
    ASSERT_EQ(Revolution(motion, 1e9f), std::nullopt);
    ASSERT_EQ(Frames(), 1u);
    const soft::Surface& shown = headless::ScreenWindowPixels();
    const soft::Surface* image = soft::SurfaceOf(saver.cycleDC);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 5);
    for (int y = 0; y < 13; ++y) {
      for (int x = 0; x < 25; ++x) {
        const bool inside = x >= 10 && x < 15 && y >= 5 && y < 8;
        const std::uint32_t expected = inside ? image->at(x - 10, y - 5) : 0u;
        EXPECT_EQ(shown.at(x, y), expected) << "at " << x << "," << y;
      }
    }
  }
}

TEST(FrameLoop, InputAtAChosenPumpEndsTheProcessInsideThatFrame) {
  headless::Reset();
  headless::SetScreen(fixture::Gradient(25, 13));
  headless::SetArgumentText("/s");
  headless::SetSettingsFile(fixture::SettingsText("20", "20", "45", "5"));
  headless::SetRandomNumbers({0, 0.5, 0.5, 0.1});
  // Frame 2, after its rotation (3 pumps) and before its third strip.
  const int pump = 7 + 3 + 3;
  headless::ScheduleInput(pump, {headless::InputKind::KeyDown, 65, 0, 0});
  const int liveDCs = soft::LiveDeviceContexts();
  const int liveBitmaps = soft::LiveBitmaps();
  EXPECT_EQ(headless::Run(StartUp), 0);
  EXPECT_EQ(headless::PumpCount(), pump);
  EXPECT_EQ(Frames(), 1u);
  EXPECT_EQ(FrameCalls(2).size(), 4u + 2u + 11u)
      << "clear, two strips, shut-down";
  EXPECT_EQ(headless::CursorCount(), 0);
  EXPECT_EQ(soft::LiveDeviceContexts(), liveDCs);
  EXPECT_EQ(soft::LiveBitmaps(), liveBitmaps);
  EXPECT_EQ(CountCalls("CreateCompatibleDC") + CountCalls("CreateDCA") +
                CountCalls("GetDC("),
            CountCalls("DeleteDC") + CountCalls("ReleaseDC"));
  EXPECT_EQ(CountCalls("CreateCompatibleBitmap"), CountCalls("DeleteObject"));
}

TEST(FrameLoop, AStepOfZeroGoesOnForeverUntilInput) {
  fixture::FreshSaver(25, 13, 0.2f, 0.2f, 0, 0.5f);
  headless::SetRandomNumbers({0, 0.5, 0.5, 0.1});
  headless::ScheduleInput(1, {headless::InputKind::MouseMove, 0, 3, 3});
  headless::ScheduleInput(7 * 500, {headless::InputKind::MouseDown, 1, 3, 3});
  EXPECT_EQ(headless::Run([] {
              frmScreen::Load();
              NewCycle();
              AllocateStrips();
              StartMotion();
            }),
            0);
  EXPECT_EQ(Frames(), 500u)
      << "the 500th frame ends at the pump after its present";
  const auto strips = CallsStartingWith("StretchBlt(dc2");
  EXPECT_EQ(strips.front(), "StretchBlt(dc2,10,5,5,1,dc5,0,0,5,1,SRCCOPY)");
  EXPECT_EQ(strips.back(), "StretchBlt(dc2,10,7,5,1,dc5,0,2,5,1,SRCCOPY)");
}

TEST(DrawRow, LengthsAndCentringRoundHalvesToEven) {
  fixture::FreshSaver(25, 13, 0.2f, 0.2f, 0, 0.5f);
  saver.cycleWidth = 101;
  saver.cycleLeft = 10;
  saver.halfExtent = 0;
  saver.baseStrips = {{0, 0, 0}, {0, 0, 0}};
  const struct {
    std::int16_t z;
    const char* call;
  } cases[] = {
      {1, "StretchBlt(null,10,0,102,1,null,0,0,101,1,SRCCOPY)"},   // 101.5, 9.5
      {3, "StretchBlt(null,10,0,102,1,null,0,0,101,1,SRCCOPY)"},   // 102.5
      {-2, "StretchBlt(null,10,0,100,1,null,0,0,101,1,SRCCOPY)"},  // 100, 10.5
      {-300,
       "StretchBlt(null,85,0,-49,1,null,0,0,101,1,SRCCOPY)"},  // 10 + 150 / 2
  };
  for (const auto& c : cases) {
    saver.rotatedStrips = {{0, 0, 0}, {0, 0, c.z}};
    DrawRow(1);
    EXPECT_EQ(headless::Calls().back(), c.call) << c.z;
  }
}

}  // namespace
