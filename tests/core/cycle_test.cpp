// Cycle set-up: scale, image, position, strip arrays and layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/headless/headless.h"
#include "saver/cycle.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"
#include "tests/core/fixture.h"

namespace {

constexpr double kAlmostOne = 1.0 - 0x1.0p-53;

// Loads frmScreen for a fresh screen and sets up one cycle with the given
// random numbers (scale, left, top).
void SetUpCycle(int width, int height, float maxScale, float minScale,
                std::vector<double> randoms) {
  fixture::FreshSaver(width, height, maxScale, minScale, 0, 0.1f);
  headless::SetRandomNumbers(randoms);
  ASSERT_EQ(headless::Run([] {
              frmScreen::Load();
              NewCycle();
              AllocateStrips();
            }),
            std::nullopt);
}

TEST(NewCycle, AtHalfSizeOn1024By768) {
  SetUpCycle(1024, 768, 0.5f, 0.5f, {0.25, kAlmostOne, 0});
  EXPECT_EQ(saver.cycleWidth, 513);
  EXPECT_EQ(saver.cycleHeight, 385);
  EXPECT_EQ(saver.cycleLeft, 512) << "the far end of the range occurs";
  EXPECT_EQ(saver.cycleTop, 0);
  EXPECT_EQ(saver.baseStrips.size(), 514u);
  EXPECT_EQ(saver.rotatedStrips.size(), 514u);
  // With the scale of the snapshot the image is an unchanged copy of it.
  const soft::Surface* image = soft::SurfaceOf(saver.cycleDC);
  const soft::Surface* snapshot = soft::SurfaceOf(saver.snapshotDC);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(image->pixels, snapshot->pixels);
}

TEST(NewCycle, CallsInOrder) {
  SetUpCycle(40, 30, 0.5f, 0.5f, {0, 0, 0});
  const std::vector<std::string> calls(headless::Calls().begin() + 12,
                                       headless::Calls().end());
  const std::vector<std::string> expected = {
      "CreateDCA(DISPLAY,,,zero)=dc4",
      "CreateCompatibleBitmap(dc4,21,15)=bmp3",
      "CreateCompatibleDC(dc4)=dc5",
      "SelectObject(dc5,bmp3)=default",
      "StretchBlt(dc5,0,0,21,15,dc3,0,0,21,15,SRCCOPY)",
      "DeleteDC(dc4)",
  };
  EXPECT_EQ(calls, expected);
}

TEST(NewCycle, PositionsRoundHalvesToEven) {
  // 1025 - 513 = 512 columns of room: 2.5 / 512 and 3.5 / 512 are exact.
  SetUpCycle(1024, 768, 0.5f, 0.5f, {0, 2.5 / 512, 3.5 / 384});
  EXPECT_EQ(saver.cycleLeft, 2);
  EXPECT_EQ(saver.cycleTop, 4);
}

TEST(NewCycle, ScalesOutsideTheDialogsRanges) {
  const struct {
    int width, height;
    float maxScale, minScale;
    double r;
    int cycleWidth, cycleHeight, farLeft;  // farLeft: cycleLeft at r near 1
  } cases[] = {
      // Larger than the canvas: the position is at or below 0.
      {1024, 768, 1.5f, 1.5f, 0, 1537, 1153, -512},
      // min above max: r = 0 gives minScale itself.
      {1024, 768, 0.1f, 0.9f, 0, 923, 693, 102},
      // A vanishing scale still leaves one strip.
      {1023, 767, 0, 0, 0, 1, 1, 1022},
  };
  for (const auto& c : cases) {
    SetUpCycle(c.width, c.height, c.maxScale, c.minScale, {c.r, 0, 0});
    EXPECT_EQ(saver.cycleWidth, c.cycleWidth) << c.maxScale;
    EXPECT_EQ(saver.cycleHeight, c.cycleHeight) << c.maxScale;
    SetUpCycle(c.width, c.height, c.maxScale, c.minScale, {c.r, kAlmostOne, 0});
    EXPECT_EQ(saver.cycleLeft, c.farLeft) << c.maxScale;
  }
}

TEST(StartMotion, LaysOutOneStripPerRowOrColumn) {
  // Backward motions at step 0 run no frame, so only the layout is seen.
  SetUpCycle(1024, 768, 0.5f, 0.5f, {0, 0, 0});
  headless::SetRandomNumbers({0.25});  // motion 1: rows
  ASSERT_EQ(headless::Run(StartMotion), std::nullopt);
  EXPECT_EQ(saver.motion, Motion::TumbleBackward);
  EXPECT_EQ(saver.stripCount, 385);
  EXPECT_EQ(saver.halfExtent, 192);
  const auto& strips = saver.baseStrips;
  EXPECT_EQ(strips[1].y, 192);
  EXPECT_EQ(strips[193].y, 0);
  EXPECT_EQ(strips[385].y, -192);
  for (std::size_t i = 1; i <= 513; ++i) {
    EXPECT_EQ(strips[i].x, 0);
    EXPECT_EQ(strips[i].z, 0);
    if (i > 385) {
      EXPECT_EQ(strips[i].y, 0);
    }
  }

  headless::SetRandomNumbers({0.99});  // motion 3: columns
  ASSERT_EQ(headless::Run([] {
              AllocateStrips();
              StartMotion();
            }),
            std::nullopt);
  EXPECT_EQ(saver.motion, Motion::SpinBackward);
  EXPECT_EQ(saver.stripCount, 513);
  EXPECT_EQ(saver.halfExtent, 256);
  EXPECT_EQ(saver.baseStrips[1].x, 256);
  EXPECT_EQ(saver.baseStrips[513].x, -256);
  EXPECT_EQ(saver.baseStrips[200].y, 0);
}

TEST(StartMotion, MotionIsTheIntegerPartOfFourTimesR) {
  const struct {
    double r;
    Motion motion;
  } cases[] = {
      {0, Motion::TumbleForward},     {0.2499, Motion::TumbleForward},
      {0.25, Motion::TumbleBackward}, {0.5, Motion::SpinForward},
      {0.75, Motion::SpinBackward},   {kAlmostOne, Motion::SpinBackward}};
  for (const auto& c : cases) {
    SetUpCycle(40, 30, 0.5f, 0.5f, {0, 0, 0});
    saver.angleStep = 1e9f;  // a forward turn then ends after one frame
    headless::SetRandomNumbers({c.r});
    ASSERT_EQ(headless::Run(StartMotion), std::nullopt);
    EXPECT_EQ(saver.motion, c.motion) << c.r;
  }
}

TEST(StartMotion, AStripCoordinateBeyondSixteenBitsIsFatal) {
  // Scale 64 across 1024 pixels: 65537 columns, the first at +32768.
  SetUpCycle(1024, 768, 64, 64, {0, 0, 0});
  EXPECT_EQ(saver.cycleWidth, 65537);
  EXPECT_EQ(saver.cycleBitmap, nullptr) << "too large a bitmap is refused";
  headless::SetRandomNumbers({0.5});
  EXPECT_EQ(headless::Run(StartMotion), 1);
}

TEST(NewCycle, StripsThatFitNeitherExtentEndItBeforeTheImageIsMade) {
  const struct {
    int width, height;
    float scale;
    bool fatal;
  } cases[] = {
      // 65535 strips across both extents: +32767 down to -32767 fit.
      {1024, 1024, 63.998f, false},
      // 65537 across both: the first strip would stand at +32768.
      {1024, 1024, 64, true},
      // Only the width is too wide: a row motion still lays out.
      {1024, 768, 64, false},
      {768, 1024, 64, false},
  };
  for (const auto& c : cases) {
    fixture::FreshSaver(c.width, c.height, c.scale, c.scale, 0, 0.1f);
    headless::SetRandomNumbers({0, 0, 0});
    ASSERT_EQ(headless::Run([] { frmScreen::Load(); }), std::nullopt);
    const std::size_t loaded = headless::Calls().size();
    EXPECT_EQ(headless::Run(NewCycle),
              c.fatal ? std::optional<int>(1) : std::nullopt)
        << c.width << " x " << c.height << " at " << c.scale;
    if (c.fatal) {
      const std::vector<std::string> expected = {"FatalError"};
      EXPECT_EQ(fixture::CallsStartingWith("", loaded), expected);
    } else {
      EXPECT_EQ(fixture::CountCalls("CreateCompatibleBitmap", loaded), 1u);
      EXPECT_EQ(std::min(saver.cycleWidth, saver.cycleHeight),
                c.scale < 64 ? 65535 : 49153);
    }
  }
}

}  // namespace
