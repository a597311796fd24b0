// The frames a window gets at the display's pace, drawn one ahead on two
// surfaces in turn once they are slow to draw, and drawn as the program
// draws them (copies from a bitmap through a tracked context, of the
// whole frame or of a part): once presented, the surface must hold the
// frame exactly, whatever the other surface's frames changed; and once
// the last frame has shown, the window must show it, pixel for pixel.
// With MIT-SHM (the shared images are the surfaces) and without (surfaces
// of our own, put into pixmaps).
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/common/steady_clock.h"
#include "platform/linux/x11/paced_presenter.h"
#include "platform/linux/x11/session.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

using platform::common::SteadyMicroseconds;

constexpr int kWidth = 200, kHeight = 150;

// The events that have come, to the frames.
void HandleQueued(linux_x11::PacedPresenter& frames) {
  Display* display = linux_x11::Connection();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    frames.HandleEvent(event);
  }
}

// The saver's pump, as its windows run it: Present's events to the
// frames, then a bounded wait until the next frame may be drawn.
void PumpUntilDue(linux_x11::PacedPresenter& frames) {
  const std::int64_t deadline = SteadyMicroseconds() + 5'000'000;
  for (;;) {
    HandleQueued(frames);
    const std::int64_t now = SteadyMicroseconds();
    if (frames.Due(now) || now > deadline) return;
    linux_x11::WaitForEvents(frames.WaitMicroseconds(now));
  }
}

// The saver's pump for `microseconds`, drawing nothing.
void PumpFor(linux_x11::PacedPresenter& frames, std::int64_t microseconds) {
  const std::int64_t end = SteadyMicroseconds() + microseconds;
  for (std::int64_t now = SteadyMicroseconds(); now < end;
       now = SteadyMicroseconds()) {
    HandleQueued(frames);
    frames.Due(now);
    linux_x11::WaitForEvents(
        std::min(end - now,
                 std::max<std::int64_t>(1'000, frames.WaitMicroseconds(now))));
  }
}

soft::Surface ReadWindow(Display* display, ::Window window) {
  soft::Surface surface(kWidth, kHeight);
  XImage* image =
      XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (!image) return soft::Surface();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      surface.at(x, y) = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return surface;
}

// Pumps until the frames sent have shown.
void PumpUntilShown(linux_x11::PacedPresenter& frames) {
  const std::int64_t deadline = SteadyMicroseconds() + 5'000'000;
  while (frames.Pending() && SteadyMicroseconds() < deadline) {
    PumpUntilDue(frames);
    linux_x11::WaitForEvents(1'000);
    HandleQueued(frames);
  }
}

// The first pixel where `surface` is not `reference`, or -1.
long Differs(const soft::Surface& surface, const soft::Surface& reference) {
  if (surface.width != reference.width || surface.height != reference.height)
    return 0;
  const std::size_t count = std::size_t(surface.width) * surface.height;
  for (std::size_t i = 0; i < count; ++i)
    if (surface.data()[i] != reference.data()[i]) return long(i);
  return -1;
}

// The box around the pixels of `surface` that are not black.
soft::Box LitBox(const soft::Surface& surface) {
  soft::Box box{surface.width, surface.height, 0, 0};
  for (int y = 0; y < surface.height; ++y)
    for (int x = 0; x < surface.width; ++x)
      if (surface.at(x, y) != 0)
        box = soft::Box{std::min<std::int64_t>(box.left, x),
                        std::min<std::int64_t>(box.top, y),
                        std::max<std::int64_t>(box.right, x + 1),
                        std::max<std::int64_t>(box.bottom, y + 1)};
  return box.Empty() ? soft::Box{} : box;
}

// Whether the window shows `reference` once the frames sent have shown.
testing::AssertionResult WindowShows(linux_x11::PacedPresenter& frames,
                                     Display* display, ::Window window,
                                     const soft::Surface& reference) {
  const std::int64_t deadline = SteadyMicroseconds() + 5'000'000;
  long at = 0;
  do {
    PumpUntilDue(frames);
    XSync(linux_x11::Connection(), False);
    at = Differs(ReadWindow(display, window), reference);
  } while (at != -1 && SteadyMicroseconds() < deadline);
  if (at == -1) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the window differs from the frame at pixel " << at;
}

// One frame drawn as the program draws: a copy from a bitmap of the frame
// (which knows where it is black, as the saver's canvas does: only the box
// around its colours is copied into it), of the whole frame when `whole`
// (as the saver copies its canvas, `reference` black but for the box), else
// of `box` alone; then presented. The frame is `reference` with `box` in
// `colour`. Requires the surface to hold the frame once presented; `lent`
// is the surface's memory.
testing::AssertionResult DrawFrame(linux_x11::PacedPresenter& frames,
                                   soft::Surface& reference, int width,
                                   int height, bool whole, const soft::Box& box,
                                   std::uint32_t colour, bool slow,
                                   const std::uint32_t** lent) {
  bool replaced = false;
  soft::Surface& surface = frames.SurfaceFor(width, height, &replaced);
  soft::DeviceTracking* tracking = frames.Tracking();
  if (replaced) tracking->Forget();
  // A surface replaced is black and its tracking forgotten; at a new size
  // the frame starts black too, while at the same size the surface is
  // brought up to the last frame as it is presented.
  if (reference.width != width || reference.height != height) {
    if (!replaced)
      return testing::AssertionFailure() << "a new size, no surface replaced";
    reference = soft::Surface(width, height);
  }
  *lent = surface.data();
  if (whole) reference = soft::Surface(width, height);
  for (std::int64_t y = box.top; y < box.bottom; ++y)
    for (std::int64_t x = box.left; x < box.right; ++x)
      reference.at(int(x), int(y)) = colour;
  platform::Hdc canvas = soft::CreateCompatibleDC(nullptr);
  platform::Hbitmap bitmap =
      soft::CreateCompatibleBitmap(canvas, width, height);
  platform::Hgdiobj previous = soft::SelectObject(canvas, bitmap);
  const soft::Box lit = LitBox(reference);
  if (!lit.Empty()) {
    platform::Hdc picture = soft::CreateDeviceDC(&reference);
    soft::BitBlt(canvas, int(lit.left), int(lit.top), int(lit.right - lit.left),
                 int(lit.bottom - lit.top), picture, int(lit.left),
                 int(lit.top), platform::kSrcCopy);
    soft::DeleteDC(picture);
  }
  platform::Hdc windowDC = soft::CreateTrackedDeviceDC(&surface, tracking);
  if (whole)
    soft::BitBlt(windowDC, 0, 0, width, height, canvas, 0, 0,
                 platform::kSrcCopy);
  else if (!box.Empty())
    soft::BitBlt(windowDC, int(box.left), int(box.top),
                 int(box.right - box.left), int(box.bottom - box.top), canvas,
                 int(box.left), int(box.top), platform::kSrcCopy);
  soft::DeleteDC(windowDC);
  soft::SelectObject(canvas, previous);
  soft::DeleteObject(bitmap);
  soft::DeleteDC(canvas);
  // A slow frame, as a large window's are: it misses its refresh.
  if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const soft::Box changed = tracking->damage;
  tracking->damage = soft::Box{};
  frames.Present(changed);
  tracking->covered = soft::Box{};
  if (Differs(surface, reference) != -1)
    return testing::AssertionFailure() << "the surface does not hold the frame";
  return testing::AssertionSuccess();
}

// A window of the test's own, with MIT-SHM or without (the parameter).
class PacedFrames : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    linux_x11::AllowSharedMemory(GetParam());
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                  kWidth, kHeight, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  void TearDown() override {
    XDestroyWindow(display_, window_);
    linux_x11::AllowSharedMemory(true);
  }

  x11_test::Client user_;
  Display* const display_ = user_.display();
  ::Window window_ = 0;
};

TEST_P(PacedFrames, EachSurfaceLentHoldsTheLastFrameAndTheWindowShowsIt) {
  linux_x11::PacedPresenter frames(16'667);
  frames.Attach(window_);
  ASSERT_TRUE(frames.UsesPresent()) << "Xvfb offers Present";

  soft::Surface reference(kWidth, kHeight);
  std::uint32_t random = 2024;
  auto next = [&random](std::uint32_t range) {
    random = random * 1'103'515'245u + 12'345u;
    return (random >> 8) % range;
  };
  constexpr int kFrames = 90;
  int alternations = 0;
  const std::uint32_t* lastLent = nullptr;
  for (int frame = 0; frame < kFrames; ++frame) {
    // A few frames at another size, as after a resize, and back.
    const bool small = frame >= 40 && frame < 46;
    const int width = small ? kWidth - 30 : kWidth;
    const int height = small ? kHeight - 20 : kHeight;
    PumpUntilDue(frames);
    // Even frames: a frame of one box of colour on black (or all black),
    // copied whole. Odd frames: a box of a colour, or of black, alone.
    soft::Box box{};
    if (frame % 7 != 3) {
      const int left = int(next(std::uint32_t(width - 1)));
      const int top = int(next(std::uint32_t(height - 1)));
      box = soft::Box{left, top,
                      left + 1 + int(next(std::uint32_t(width - left) / 2)),
                      top + 1 + int(next(std::uint32_t(height - top) / 2))};
    }
    const std::uint32_t colour = frame % 3 == 0 ? 0 : next(0xFFFFFFu) + 1;
    const std::uint32_t* lent = nullptr;
    // The first frames are slow: the frames after are drawn ahead.
    ASSERT_TRUE(DrawFrame(frames, reference, width, height, frame % 2 == 0, box,
                          colour, frame < 30, &lent))
        << "frame " << frame;
    alternations += lastLent && lent != lastLent;
    lastLent = lent;
    if (frame % 10 == 9) {
      ASSERT_TRUE(WindowShows(frames, display_, window_, reference))
          << "frame " << frame;
    }
  }
  EXPECT_GT(alternations, 20) << "frames drawn ahead, on both surfaces";
  EXPECT_TRUE(WindowShows(frames, display_, window_, reference));

  // Two frames on one surface (the first shown before the second is
  // drawn), then one drawn ahead on the other, black where the first
  // left colour: the window must lose that colour too, though the frame
  // between did not touch it.
  const std::uint32_t* lent = nullptr;
  const soft::Box none{};
  for (int i = 0; i < 2; ++i)  // both surfaces black, their ink empty
    ASSERT_TRUE(DrawFrame(frames, reference, kWidth, kHeight, true, none, 0,
                          false, &lent));
  ASSERT_TRUE(WindowShows(frames, display_, window_, reference));
  ASSERT_TRUE(DrawFrame(frames, reference, kWidth, kHeight, false,
                        soft::Box{10, 10, 60, 50}, 0x00C08040, false, &lent));
  ASSERT_TRUE(WindowShows(frames, display_, window_, reference));
  PumpUntilShown(frames);
  const std::uint32_t* first = lent;
  ASSERT_TRUE(DrawFrame(frames, reference, kWidth, kHeight, false,
                        soft::Box{120, 90, 150, 120}, 0x004080C0, false,
                        &lent));
  ASSERT_EQ(lent, first) << "drawn after the first had shown";
  ASSERT_TRUE(DrawFrame(frames, reference, kWidth, kHeight, true, none, 0,
                        false, &lent));
  EXPECT_NE(lent, first) << "drawn ahead, on the other surface";
  EXPECT_TRUE(WindowShows(frames, display_, window_, reference));
}

// A stop of over a second, just after a frame was sent: of the saver (a
// process stopped, a machine that hangs), which then takes the frame's
// report a second after its refresh; or of the X server (SIGSTOP) once it
// has queued the frame for its next refresh, when the saver takes the
// frame as shown and sends the next, and the server, waking, may show the
// queued one after it. Either way the window must come to show the last
// frame, with nothing drawn after it, and the frames after must follow
// the refreshes again, not be aimed at refreshes seconds away.
TEST_P(PacedFrames, AfterAStopTheWindowShowsTheLastFrameAndFramesFollowAgain) {
  const char* server = std::getenv("XVFB_PID");
  ASSERT_NE(server, nullptr) << "run under script/with-xvfb";
  const pid_t xvfb = pid_t(std::atol(server));
  linux_x11::PacedPresenter frames(0);
  frames.Attach(window_);
  ASSERT_TRUE(frames.UsesPresent()) << "Xvfb offers Present";
  soft::Surface reference(kWidth, kHeight);
  const std::uint32_t* lent = nullptr;
  auto draw = [&](int i, bool slow) {
    PumpUntilDue(frames);
    const int x = (i * 37) % (kWidth - 40), y = (i * 23) % (kHeight - 30);
    return DrawFrame(frames, reference, kWidth, kHeight, true,
                     soft::Box{x, y, x + 40, y + 30},
                     0x00102030u * std::uint32_t(1 + i % 7), slow, &lent);
  };
  // Slow frames first, so that some are drawn ahead; then the refresh
  // period is learned.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(draw(i, i < 20)) << "frame " << i;
  for (const bool serverStops : {false, true, false, true}) {
    SCOPED_TRACE(serverStops ? "the server stopped" : "the saver stopped");
    ASSERT_TRUE(draw(100, false));
    if (serverStops) {
      XSync(linux_x11::Connection(), False);  // the frame is queued
      ASSERT_EQ(kill(xvfb, SIGSTOP), 0);
      // Woken from another thread: a frame put into a pixmap of ours
      // waits on the stopped server.
      std::thread waker([xvfb] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1'300));
        kill(xvfb, SIGCONT);
      });
      const std::int64_t stopped = SteadyMicroseconds();
      // The next frame, drawn ahead, is held, and goes once the queued
      // one is taken as shown.
      const bool drawn = draw(200, false);
      PumpFor(frames, stopped + 1'300'000 - SteadyMicroseconds());
      waker.join();
      ASSERT_TRUE(drawn);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1'300));
    }
    EXPECT_TRUE(WindowShows(frames, display_, window_, reference));
    // Thirty frames: half a second at 60 Hz.
    const std::int64_t start = SteadyMicroseconds();
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(draw(300 + i, false));
    PumpUntilShown(frames);
    EXPECT_LT(SteadyMicroseconds() - start, 2'000'000);
    EXPECT_TRUE(WindowShows(frames, display_, window_, reference));
  }
}

INSTANTIATE_TEST_SUITE_P(SharedMemory, PacedFrames,
                         testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "MitShm" : "PlainPut";
                         });

}  // namespace
