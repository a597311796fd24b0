// frmScreen: the snapshot and canvas geometry of its load handler, and the
// input handlers that end the saver.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "saver/cycle.h"
#include "saver/saver_state.h"
#include "saver/scaled_span.h"
#include "saver/screen_form.h"
#include "tests/core/fixture.h"

namespace {

// Drives the form's handlers directly, without a message loop, and judges them by the saver's
// fields, the recorded system calls and the exit code. Load must run before NewCycle, and both
// before any input handler. An input that ends the saver does not return to its caller, so those
// sequences run inside headless::Run, which gives the exit code, or nullopt when the function came
// back.
TEST(ScaledSpan, GivesACentredOddExtent) {
  // The rows fit margin = span * (1 - scale) / 2, rounded half to even, and extent = 2 * (span / 2
  // - margin) + 1 with an integer half. For 642 at 0.5 the margin is 160.5, so 160, and the extent
  // 2 * (321 - 160) + 1 = 323. An odd span at scale 0 may give -1: 1023 has margin 512 but half
  // 511.
  const struct {
    int span;
    float scale;
    int margin, extent;
  } cases[] = {
      {640, 1, 0, 641},     {480, 1, 0, 481},     {641, 1, 0, 641},
      {640, 0.9f, 32, 577}, {480, 0.9f, 24, 433}, {642, 0.5f, 160, 323},
      {640, 0, 320, 1},     {1023, 0, 512, -1},   {1024, 1.5f, -256, 1537},
      {800, 0.9f, 40, 721}, {600, 0.9f, 30, 541},
  };
  for (const auto& c : cases) {
    const ScaledExtent result = ScaledSpan(c.span, c.scale);
    EXPECT_EQ(result.margin, c.margin) << c.span << " at " << c.scale;
    EXPECT_EQ(result.extent, c.extent) << c.span << " at " << c.scale;
  }
}

TEST(ScreenLoad, MakesTheSnapshotAndCanvasForTheScreen) {
  const struct {
    int width, height;
    float maxScale;
    int snapshotWidth, snapshotHeight, canvasWidth, canvasHeight;
  } cases[] = {
      {640, 480, 0.9f, 577, 433, 641, 481},
      {800, 600, 0.9f, 721, 541, 801, 601},
      {640, 480, 1.0f, 641, 481, 641, 481},
  };
  for (const auto& c : cases) {
    fixture::FreshSaver(c.width, c.height, c.maxScale, 0.1f, 0, 0);
    frmScreen::Load();
    EXPECT_EQ(saver.snapshotWidth, c.snapshotWidth);
    EXPECT_EQ(saver.snapshotHeight, c.snapshotHeight);
    // The canvas ignores maxScale: it is the screen's span at scale 1, so 640 gives 641 both at
    // 0.9 and at 1.0.
    EXPECT_EQ(saver.canvasWidth, c.canvasWidth);
    EXPECT_EQ(saver.canvasHeight, c.canvasHeight);
    EXPECT_EQ(saver.canvasLeft, 0);
    EXPECT_EQ(saver.canvasTop, 0);
  }
}

TEST(ScreenLoad, CopiesTheWholeScreenShrunkIntoTheSnapshotInThisOrder) {
  fixture::FreshSaver(640, 480, 0.9f, 0.1f, 0, 0);
  frmScreen::Load();
  // dc1 is the screen, dc2 the canvas, dc3 the snapshot. The bitmaps are made for dc1 because a
  // new memory DC holds a monochrome bitmap, and one compatible with that would lose the colours.
  // dc1 is the source of the StretchBlt, so it is deleted last.
  const std::vector<std::string> expected = {
      "LoadScreenWindow",
      "CreateDCA(DISPLAY,,,zero)=dc1",
      "GetDesktopWindow",
      "GetClientRect(desktop)",
      "CreateCompatibleDC(dc1)=dc2",
      "CreateCompatibleDC(dc1)=dc3",
      "CreateCompatibleBitmap(dc1,641,481)=bmp1",
      "CreateCompatibleBitmap(dc1,577,433)=bmp2",
      "SelectObject(dc2,bmp1)=default",
      "SelectObject(dc3,bmp2)=default",
      "StretchBlt(dc3,0,0,577,433,dc1,0,0,640,480,SRCCOPY)",
      "DeleteDC(dc1)",
  };
  EXPECT_EQ(headless::Calls(), expected);
  // The snapshot holds the screen's picture: its first pixel is the AND of
  // the screen pixels that map onto it, so never brighter than pixel (0,0).
  const soft::Surface* snapshot = soft::SurfaceOf(saver.snapshotDC);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->width, 577);
  EXPECT_EQ(snapshot->at(0, 0), fixture::Gradient(640, 480).at(0, 0));
}

// A run of mouse-move reports; `endsAt` is the report that ends the saver
// (counting from 1), or 0 when none does.
struct MouseCase {
  std::vector<std::pair<float, float>> reports;
  std::size_t endsAt;
};

// FeedReports takes no arguments, so its input and its count live outside it.
std::vector<std::pair<float, float>> reports;
std::size_t handled;

void FeedReports() {
  frmScreen::Load();
  NewCycle();
  for (const auto& [x, y] : reports) {
    // Counted before the call, because the report that ends the saver never comes back here.
    ++handled;
    frmScreen::Form_MouseMove(0, 0, x, y);
  }
}

TEST(ScreenInput, OnlyAMoveAwayFromTheFirstReportEndsTheSaver) {
  const MouseCase cases[] = {
      {{{5, 5}}, 0},                          // the first report only arms
      {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 0},  // same place, however often
      {{{5, 5}, {6, 5}}, 2},                  // one pixel in x
      {{{5, 5}, {5, 4}}, 2},                  // one pixel in y
      {{{5, 5}, {5, 5}, {5, 5}, {4, 5}}, 4},
      {{{0, 0}, {0.5f, 0}}, 2},  // exact comparison
  };
  for (const MouseCase& c : cases) {
    fixture::FreshSaver(40, 30, 0.5f, 0.5f, 0, 0);
    headless::SetRandomNumbers({0, 0, 0});
    reports = c.reports;
    handled = 0;
    const auto exit = headless::Run(FeedReports);
    // No exit code means that every report was handled and the form still waits, armed, for a
    // move.
    if (c.endsAt == 0) {
      EXPECT_EQ(exit, std::nullopt);
      EXPECT_TRUE(frmScreen::mouseArmed);
    } else {
      EXPECT_EQ(exit, 0);
      EXPECT_EQ(handled, c.endsAt);
      EXPECT_FALSE(frmScreen::mouseArmed);
    }
  }
}

TEST(ScreenInput, AnyKeyOrButtonEndsTheSaverAndFreesEverything) {
  for (int kind = 0; kind < 2; ++kind) {
    fixture::FreshSaver(40, 30, 0.5f, 0.5f, 0, 0);
    headless::SetRandomNumbers({0, 0, 0});
    // Taken before Load, so equal counts at the end show that each DC and bitmap made since then
    // was freed.
    const int liveDCs = soft::LiveDeviceContexts();
    const int liveBitmaps = soft::LiveBitmaps();
    static int current;
    current = kind;
    const auto exit = headless::Run([] {
      frmScreen::Load();
      NewCycle();
      if (current == 0) frmScreen::Form_KeyDown(16, 1);  // shift alone
      frmScreen::Form_MouseDown(2, 0, 3, 3);
    });
    EXPECT_EQ(exit, 0);
    const std::vector<std::string> tail(headless::Calls().end() - 11,
                                        headless::Calls().end());
    // Each DC gets its default bitmap back before its own is deleted, since GDI does not delete a
    // bitmap that is still selected. dc5 and bmp3 were made after Load and go first. ShowCursor
    // gives 1 because nothing hid the cursor in this run.
    const std::vector<std::string> expected = {
        "SelectObject(dc5,default)=bmp3",
        "DeleteObject(bmp3)",
        "DeleteDC(dc5)",
        "SelectObject(dc2,default)=bmp1",
        "SelectObject(dc3,default)=bmp2",
        "DeleteObject(bmp1)",
        "DeleteObject(bmp2)",
        "DeleteDC(dc2)",
        "DeleteDC(dc3)",
        "ShowCursor(true)=1",
        "EndProcess",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(soft::LiveDeviceContexts(), liveDCs);
    EXPECT_EQ(soft::LiveBitmaps(), liveBitmaps);
  }
}

}  // namespace
