// The display context on X11: it reads the root window, exactly and in the
// screen's colours, the first time it is copied from; the saver's load
// handler therefore sees the desktop without the saver's own window.
//
// The tests run in this file's order: the last one maps the saver window,
// which then covers the desktop for good.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/x11/session.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

using platform::Hdc;

// Every channel varies, so a swapped or dropped channel shows.
std::uint32_t Desktop(int x, int y) {
  return std::uint32_t((x * 7) & 0xFF) << 16 |
         std::uint32_t((y * 13) & 0xFF) << 8 |
         std::uint32_t((x + 3 * y) & 0xFF);
}

std::uint32_t OtherDesktop(int x, int y) { return Desktop(y, x) ^ 0x00FF00FF; }

const platform::DeviceModeA kZeroMode{};

Hdc CreateDisplay() {
  return platform::CreateDCA("DISPLAY", "", "", &kZeroMode);
}

// A memory copy of what `display` shows, made as the saver makes one.
struct Copy {
  Hdc dc = nullptr;
  platform::Hbitmap bitmap = nullptr;
  platform::Hgdiobj previous = nullptr;

  Copy(Hdc display, int width, int height) {
    dc = platform::CreateCompatibleDC(display);
    bitmap = platform::CreateCompatibleBitmap(display, width, height);
    previous = platform::SelectObject(dc, bitmap);
    platform::BitBlt(dc, 0, 0, width, height, display, 0, 0,
                     platform::kSrcCopy);
  }
  ~Copy() {
    platform::SelectObject(dc, previous);
    platform::DeleteObject(bitmap);
    platform::DeleteDC(dc);
  }
  const soft::Surface& pixels() const { return *soft::SurfaceOf(bitmap); }
};

// The first pixel where `surface` differs from `expected`, as text.
template <typename Expected>
std::string FirstDifference(const soft::Surface& surface, Expected expected) {
  for (int y = 0; y < surface.height; ++y)
    for (int x = 0; x < surface.width; ++x)
      if (surface.at(x, y) != expected(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "at (%d, %d): %06X, expected %06X", x,
                      y, surface.at(x, y), expected(x, y));
        return text;
      }
  return "";
}

TEST(DisplayContext, ReadsTheRootWindowExactlyWhenFirstCopiedFrom) {
  x11_test::Client desktop;
  desktop.PaintRoot(Desktop);
  Hdc display = CreateDisplay();
  ASSERT_NE(display, nullptr);
  // Painted after the context was made, before it was read: the context
  // shows this picture, since it fetches the screen when first read.
  desktop.PaintRoot(OtherDesktop);
  {
    Copy first(display, desktop.width(), desktop.height());
    EXPECT_EQ(FirstDifference(first.pixels(), OtherDesktop), "");
  }
  // Read once: later changes of the screen do not reach the context.
  desktop.PaintRoot(Desktop);
  {
    Copy second(display, desktop.width(), desktop.height());
    EXPECT_EQ(FirstDifference(second.pixels(), OtherDesktop), "");
  }
  EXPECT_TRUE(platform::DeleteDC(display));
}

TEST(DisplayContext, IsMadeOnlyForTheDisplayDriver) {
  EXPECT_EQ(platform::CreateDCA("WINSPOOL", "", "", &kZeroMode), nullptr);
  EXPECT_EQ(platform::CreateDCA(nullptr, "", "", &kZeroMode), nullptr);
  Hdc display = platform::CreateDCA("display", nullptr, nullptr, nullptr);
  EXPECT_NE(display, nullptr) << "the driver name is not case-sensitive";
  EXPECT_TRUE(platform::DeleteDC(display));
}

// What the saver's load handler does: read the desktop while its window
// is still hidden.
soft::Surface* loadSnapshot = nullptr;
bool loadRanHidden = false;

void LoadHandler() {
  x11_test::Client observer;
  loadRanHidden = true;
  for (::Window window : observer.Stack()) {
    XWindowAttributes attributes;
    XGetWindowAttributes(observer.display(), window, &attributes);
    if (attributes.map_state != IsUnmapped) loadRanHidden = false;
  }
  Hdc display = CreateDisplay();
  Copy copy(display, observer.width(), observer.height());
  *loadSnapshot = copy.pixels();
  platform::DeleteDC(display);
}

TEST(SaverWindow,
     LoadHandlerSeesTheDesktopWithoutTheWindowAndLaterReadsSeeTheWindow) {
  x11_test::Client desktop;
  desktop.PaintRoot(Desktop);
  soft::Surface snapshot;
  loadSnapshot = &snapshot;
  platform::ScreenWindowHandlers handlers{};
  handlers.load = LoadHandler;
  platform::Hwnd window = platform::LoadScreenWindow(handlers);
  platform::ShowScreenWindow(window);
  EXPECT_TRUE(loadRanHidden)
      << "no window of ours was mapped while the load handler ran";
  ASSERT_EQ(snapshot.width, desktop.width());
  EXPECT_EQ(FirstDifference(snapshot, Desktop), "");

  // Now the black window covers the screen, and a new display context
  // shows it.
  Hdc display = CreateDisplay();
  {
    Copy copy(display, desktop.width(), desktop.height());
    EXPECT_EQ(FirstDifference(copy.pixels(), [](int, int) { return 0u; }), "");
  }
  platform::DeleteDC(display);
  EXPECT_EQ(soft::LiveBitmaps(), 0) << "every bitmap made here was deleted";
  EXPECT_EQ(soft::LiveDeviceContexts(), 0)
      << "every context made here was deleted";
}

}  // namespace
