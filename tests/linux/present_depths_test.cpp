// Frames put on windows of every depth the saver may meet: 15-, 16-, 24-
// and 30-bit screens, and a depth-32 (ARGB) window on a 24-bit screen, as
// a compositing daemon may hand it; each with MIT-SHM and without. Read
// back from the window by a second client, every pixel must be the
// frame's, reduced to the window's channels, with a depth-32 window's
// alpha opaque, for frames that change only a box and are presented whole
// (as the module host does) or by that box alone. Each case starts its
// own Xvfb.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

#include "platform/linux/x11/session.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

enum class Kind { ScreenDefault, Argb };

struct PresentCase {
  const char* name;
  const char* screen;
  Kind window;
  bool shared;
};

// clang-format off
const PresentCase kCases[] = {
    {"16-bit screen",                 "160x100x16", Kind::ScreenDefault, true},
    {"16-bit screen, no MIT-SHM",     "160x100x16", Kind::ScreenDefault, false},
    {"15-bit screen",                 "160x100x15", Kind::ScreenDefault, true},
    {"24-bit screen",                 "160x100x24", Kind::ScreenDefault, true},
    {"30-bit screen",                 "160x100x30", Kind::ScreenDefault, true},
    {"30-bit screen, no MIT-SHM",     "160x100x30", Kind::ScreenDefault, false},
    {"depth-32 window",               "160x100x24", Kind::Argb,          true},
    {"depth-32 window, no MIT-SHM",   "160x100x24", Kind::Argb,          false},
};
// clang-format on

constexpr int kWidth = 97, kHeight = 61;  // odd, so rows are padded

::Window CreateWindow(Display* display, Kind kind) {
  const ::Window root = DefaultRootWindow(display);
  ::Window window;
  if (kind == Kind::Argb) {
    XVisualInfo info;
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor,
                          &info))
      return 0;
    XSetWindowAttributes attributes{};
    attributes.colormap =
        XCreateColormap(display, root, info.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;  // transparent until drawn on
    window = XCreateWindow(
        display, root, 10, 10, kWidth, kHeight, 0, 32, InputOutput, info.visual,
        CWColormap | CWBorderPixel | CWBackPixel, &attributes);
  } else {
    window =
        XCreateSimpleWindow(display, root, 10, 10, kWidth, kHeight, 0, 0, 0);
  }
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

std::uint32_t Pattern(int x, int y, int frame) {
  return std::uint32_t((x * 7 + y * 3 + frame * 50) & 0xFF) << 16 |
         std::uint32_t((x * y + frame) & 0xFF) << 8 |
         std::uint32_t((x + y * 5 + frame * 90) & 0xFF);
}

// The pixels of the window that differ from what the surface should show.
int WrongPixels(Display* display, ::Window window,
                const soft::Surface& surface) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* image =
      XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (!image) return kWidth * kHeight;
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      wrong += XGetPixel(image, x, y) !=
               x11_test::ExpectedPixel(*attributes.visual, attributes.depth,
                                       surface.at(x, y));
  XDestroyImage(image);
  return wrong;
}

// The program's connection to one case's server, closed before the server
// stops.
struct ProgramConnection {
  explicit ProgramConnection(bool shared) {
    linux_x11::AllowSharedMemory(shared);
  }
  ~ProgramConnection() {
    linux_x11::CloseConnection();
    linux_x11::AllowSharedMemory(true);
  }
};

void PresentOn(const PresentCase& test) {
  x11_test::PrivateServer server(test.screen);
  const ProgramConnection connection(test.shared);
  x11_test::Client user;
  const ::Window window = CreateWindow(user.display(), test.window);
  ASSERT_NE(window, 0u) << "the screen offers the window's visual";

  // As the saver adopts a window: its visual and depth, as the program's
  // own connection sees them.
  Display* display = linux_x11::Connection();
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  GC gc = XCreateGC(display, window, 0, nullptr);
  {
    linux_x11::Presenter presenter;
    presenter.UseVisual(attributes.visual, attributes.depth);
    // Frames that each draw a box over the last (the first over black):
    // sent whole, as the module host sends them since the window may have
    // lost its pixels, and then by the box alone.
    for (int frame = 0; frame < 3; ++frame) {
      soft::Surface& surface = presenter.SurfaceFor(kWidth, kHeight);
      const soft::Box box{3 + frame * 20, 2 + frame * 9, 60 + frame * 15,
                          30 + frame * 10};
      for (int y = int(box.top); y < int(box.bottom); ++y)
        for (int x = int(box.left); x < int(box.right); ++x)
          surface.at(x, y) = Pattern(x, y, frame);
      if (frame < 2) presenter.Invalidate();
      presenter.Present(window, gc, box);
      x11_test::SyncProgram();
      EXPECT_EQ(WrongPixels(user.display(), window, surface), 0)
          << "after frame " << frame;
    }
    EXPECT_EQ(presenter.UsesSharedMemory(), test.shared);
  }
  XFreeGC(display, gc);
}

TEST(PresentDepths, EveryPixelIsTheFramesInTheWindowsOwnFormat) {
  for (const PresentCase& test : kCases) {
    SCOPED_TRACE(test.name);
    PresentOn(test);
  }
}

}  // namespace
