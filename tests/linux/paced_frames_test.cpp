// The frames a window gets at the display's pace, drawn one ahead on two
// surfaces in turn once they are slow to draw: every surface lent for a
// frame must hold exactly the last frame's pixels (or be black where it says it
// was replaced, after a size change), and once the last frame has shown, the
// window must show it, pixel for pixel; with MIT-SHM (the shared images are the
// surfaces) and without (surfaces of our own, put into pixmaps).
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/common/steady_clock.h"
#include "platform/linux/x11/paced_presenter.h"
#include "platform/linux/x11/session.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

using platform::common::SteadyMicroseconds;

constexpr int kWidth = 200, kHeight = 150;

// The saver's pump, as its windows run it: Present's events to the
// frames, then a bounded wait until the next frame may be drawn.
void PumpUntilDue(linux_x11::PacedPresenter& frames) {
  Display* display = linux_x11::Connection();
  const std::int64_t deadline = SteadyMicroseconds() + 5'000'000;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      frames.HandleEvent(event);
    }
    const std::int64_t now = SteadyMicroseconds();
    if (frames.Due(now) || now > deadline) return;
    linux_x11::WaitForEvents(frames.WaitMicroseconds(now));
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

// The first pixel where `surface` is not `reference`, or -1.
long Differs(const soft::Surface& surface, const soft::Surface& reference) {
  if (surface.width != reference.width || surface.height != reference.height)
    return 0;
  const std::size_t count = std::size_t(surface.width) * surface.height;
  for (std::size_t i = 0; i < count; ++i)
    if (surface.data()[i] != reference.data()[i]) return long(i);
  return -1;
}

class PacedFrames : public testing::TestWithParam<bool> {};

TEST_P(PacedFrames, EachSurfaceLentHoldsTheLastFrameAndTheWindowShowsIt) {
  linux_x11::AllowSharedMemory(GetParam());
  x11_test::Client user;
  Display* display = user.display();
  const ::Window window = XCreateSimpleWindow(
      display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  {
    linux_x11::PacedPresenter frames(16'667);
    frames.Attach(window);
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
      bool replaced = false;
      soft::Surface& surface = frames.SurfaceFor(width, height, &replaced);
      if (replaced || reference.width != width) {
        ASSERT_TRUE(replaced)
            << "a new size is a surface replaced, frame " << frame;
        reference = soft::Surface(width, height);
      }
      ASSERT_EQ(Differs(surface, reference), -1)
          << "the lent surface holds the last frame, frame " << frame;
      alternations += lastLent && surface.data() != lastLent;
      lastLent = surface.data();
      // A box of a new colour, sometimes two frames of nothing new.
      soft::Box box{};
      if (frame % 7 != 3) {
        const int left = int(next(std::uint32_t(width - 1)));
        const int top = int(next(std::uint32_t(height - 1)));
        box = soft::Box{left, top,
                        left + 1 + int(next(std::uint32_t(width - left))),
                        top + 1 + int(next(std::uint32_t(height - top)))};
        const std::uint32_t colour = next(0x1000000u);
        for (std::int64_t y = box.top; y < box.bottom; ++y)
          for (std::int64_t x = box.left; x < box.right; ++x)
            surface.at(int(x), int(y)) = reference.at(int(x), int(y)) = colour;
      }
      // The first frames are slow to draw, as a large window's are: they
      // miss their refreshes, and the frames after are drawn ahead.
      if (frame < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      frames.Present(box);
    }
    EXPECT_GT(alternations, 20) << "frames drawn ahead, on both surfaces";
    // Once the last frame has shown, the window is the reference.
    const std::int64_t deadline = SteadyMicroseconds() + 5'000'000;
    soft::Surface shown;
    do {
      PumpUntilDue(frames);
      XSync(linux_x11::Connection(), False);
      shown = ReadWindow(display, window);
    } while (Differs(shown, reference) != -1 &&
             SteadyMicroseconds() < deadline);
    EXPECT_EQ(Differs(shown, reference), -1) << "the window shows the frame";
  }
  XDestroyWindow(display, window);
  linux_x11::AllowSharedMemory(true);
}

INSTANTIATE_TEST_SUITE_P(SharedMemory, PacedFrames,
                         testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "MitShm" : "PlainPut";
                         });

}  // namespace
