// The saver's windows on X11, observed from a second client as a user's
// desktop would see them: frmScreen covers the screen, on top, black until
// a frame is presented; it holds the keyboard and the pointer; the pump
// hands scripted input to its handlers; the cursor follows its display
// count; ImeForm is never seen.
//
// One saver window serves the whole file, as in the program; the tests
// run in this file's order.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/linux/x11/session.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

using platform::Hdc;
using platform::Hwnd;

// One handler call as a flat record. `code` is the key, the pressed button or the mask of held
// buttons, depending on `kind`; key events leave x and y at 0.
struct Event {
  char kind;  // 'k' key-down, 'd' mouse-down, 'm' mouse-move
  int code, shift;
  float x, y;
  // Exact float comparison works here because the expected positions are whole pixels.
  bool operator==(const Event& other) const {
    return kind == other.kind && code == other.code && shift == other.shift &&
           x == other.x && y == other.y;
  }
};

// GoogleTest finds this operator through Event's namespace and prints a failing list as, say,
// k(65, 0, 0, 0) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Event& event) {
  return out << event.kind << "(" << event.code << ", " << event.shift << ", "
             << event.x << ", " << event.y << ")";
}

// The handlers append here and PumpFor empties it, so a test that leaves events behind would hand
// them to the next one.
std::vector<Event> events;
int loads = 0;
// Set by the first test and used by the later ones, which therefore cannot run alone under a
// filter.
Hwnd screenWindow = nullptr;

void OnLoad() { ++loads; }
void OnKeyDown(int key, int shift) {
  events.push_back({'k', key, shift, 0, 0});
}
void OnMouseDown(int button, int shift, float x, float y) {
  events.push_back({'d', button, shift, x, y});
}
void OnMouseMove(int buttons, int shift, float x, float y) {
  events.push_back({'m', buttons, shift, x, y});
}

// Pumps until `count` events have arrived (or 30 s have passed: room for
// a busy machine).
std::vector<Event> PumpFor(std::size_t count) {
  // Running out of time is no failure in itself: the short list then fails the caller's
  // comparison. A count of 0 skips the loop and leaves one delayed pump.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
    platform::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Anything more that is already on its way.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // This late pump lets surplus events into the list, so a test also fails when more arrives than
  // it expects.
  platform::PumpMessages();
  std::vector<Event> arrived;
  arrived.swap(events);
  return arrived;
}

::Window XId(const x11_test::Client& client) {
  // Our windows are the ones named Whirlpane; frmScreen is the large one.
  ::Window found = 0;
  for (::Window window : const_cast<x11_test::Client&>(client).Stack()) {
    XWindowAttributes attributes;
    XGetWindowAttributes(client.display(), window, &attributes);
    // The full screen width tells frmScreen from the narrow ImeForm. The stack runs from bottom to
    // top, so the highest match wins; 0 means that none was found.
    if (attributes.width == client.width() && attributes.override_redirect)
      found = window;
  }
  return found;
}

XWindowAttributes Attributes(const x11_test::Client& client, ::Window window) {
  // The saver and this client use separate connections, whose requests have no fixed order between
  // them, so the program is synchronised before the server is asked.
  x11_test::SyncProgram();
  XWindowAttributes attributes{};
  XGetWindowAttributes(client.display(), window, &attributes);
  return attributes;
}

// Red follows x, green y and blue their exclusive or, so a shifted or swapped picture shows up as
// wrong colours. For x = 300 and y = 5 the bytes are 0x2C, 0x05 and 0x29, giving 0x2C0529.
std::uint32_t Pattern(int x, int y) {
  return std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 |
         std::uint32_t((x ^ y) & 0xFF);
}

TEST(ScreenWindow, LoadsHiddenCallingLoadOnceThenShowsBlackOnTopOverTheScreen) {
  x11_test::Client user;
  user.PaintRoot([](int, int) { return 0x00FFFFFFu; });  // a white desktop
  // The later pump test expects this very position as its first event, so nothing may pump or move
  // the pointer before then.
  user.MovePointer(37, 41);
  platform::ScreenWindowHandlers handlers{OnLoad, OnKeyDown, OnMouseDown,
                                          OnMouseMove};
  screenWindow = platform::LoadScreenWindow(handlers);
  ASSERT_NE(screenWindow, nullptr);
  EXPECT_EQ(loads, 1) << "load ran before LoadScreenWindow returned";
  ::Window id = XId(user);
  ASSERT_NE(id, 0u)
      << "an override-redirect window of the screen's size exists";
  EXPECT_EQ(Attributes(user, id).map_state, IsUnmapped) << "hidden until shown";

  platform::ShowScreenWindow(screenWindow);
  // kSwpNoSize makes the two zeros for the size count for nothing; the checks below find the
  // window still as large as the screen.
  platform::SetWindowPos(screenWindow, platform::kHwndTopmost, 0, 0, 0, 0,
                         platform::kSwpShowWindow | platform::kSwpNoSize);
  XWindowAttributes shown = Attributes(user, id);
  EXPECT_EQ(shown.map_state, IsViewable);
  EXPECT_EQ(shown.x, 0);
  EXPECT_EQ(shown.y, 0);
  EXPECT_EQ(shown.width, user.width());
  EXPECT_EQ(shown.height, user.height());
  EXPECT_EQ(shown.border_width, 0);
  EXPECT_TRUE(shown.override_redirect)
      << "no window manager frames or moves it";
  EXPECT_EQ(user.Stack().back(), id) << "above every other window";
  EXPECT_EQ(user.Property(id, "WM_NAME"), "Whirlpane");
  EXPECT_EQ(user.Property(id, "_NET_WM_NAME"), "Whirlpane");

  soft::Surface screen = user.ReadScreen();
  std::size_t black = 0;
  // The desktop was painted white, so a spot the window leaves uncovered is not counted as black.
  for (std::uint32_t pixel : screen.pixels) black += pixel == 0;
  EXPECT_EQ(black, screen.pixels.size()) << "the whole screen is black";
}

TEST(ScreenWindow, DesktopAndWindowClientRectanglesAreTheScreen) {
  // Starting from -1 shows up a field that the call leaves unwritten, since 0 is an expected
  // result.
  platform::Rect rect{-1, -1, -1, -1};
  ASSERT_TRUE(platform::GetClientRect(platform::GetDesktopWindow(), &rect));
  x11_test::Client user;
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, user.width());
  EXPECT_EQ(rect.bottom, user.height());
  platform::Rect own{-1, -1, -1, -1};
  ASSERT_TRUE(platform::GetClientRect(screenWindow, &own));
  EXPECT_EQ(own.right, user.width());
  EXPECT_EQ(own.bottom, user.height());
  EXPECT_FALSE(platform::GetClientRect(nullptr, &rect));
}

TEST(ScreenWindow, HoldsTheKeyboardAndThePointer) {
  x11_test::Client other;
  // The server answers AlreadyGrabbed only while another client holds the grab; otherwise this
  // call would succeed and take the keyboard itself.
  EXPECT_EQ(XGrabKeyboard(other.display(), other.root(), True, GrabModeAsync,
                          GrabModeAsync, CurrentTime),
            AlreadyGrabbed);
  EXPECT_EQ(XGrabPointer(other.display(), other.root(), True, ButtonPressMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            AlreadyGrabbed);
}

TEST(ScreenWindow,
     PumpReportsThePointerFirstThenHandsScriptedInputToTheHandlers) {
  // Where the pointer stood when the window appeared: reported without any
  // movement, as Windows does.
  EXPECT_EQ(PumpFor(1), (std::vector<Event>{{'m', 0, 0, 37, 41}}));

  x11_test::Client user;
  user.MovePointer(50, 60);
  EXPECT_EQ(PumpFor(1), (std::vector<Event>{{'m', 0, 0, 50, 60}}));

  user.Button(1);
  // X counts left, middle, right as 1, 2, 3, while the handlers get 1 for left, 2 for right and 4
  // for middle. Hence X buttons 1, 3, 2 are expected as 1, 2, 4.
  user.Button(3);
  user.Button(2);
  user.Button(4);  // the wheel: no button
  user.Button(5);
  // The wheel turns were sent after the three clicks, so an event made from them would arrive as a
  // fourth and fail the comparison.
  EXPECT_EQ(PumpFor(3), (std::vector<Event>{{'d', 1, 0, 50, 60},
                                            {'d', 2, 0, 50, 60},
                                            {'d', 4, 0, 50, 60}}));

  user.Key(XK_a, true);
  user.Key(XK_a, false);
  user.Key(XK_Shift_L, true);
  user.Key(XK_b, true);
  user.Key(XK_b, false);
  user.Key(XK_Shift_L, false);
  user.Key(XK_F5, true);
  user.Key(XK_F5, false);
  // Eight key actions give four events, as releases are not reported. Codes are virtual keys: a
  // lower-case a arrives as 'A', and Shift's own press (0x10) already carries shift 1.
  EXPECT_EQ(PumpFor(4), (std::vector<Event>{{'k', 'A', 0, 0, 0},
                                            {'k', 0x10, 1, 0, 0},
                                            {'k', 'B', 1, 0, 0},
                                            {'k', 0x74, 0, 0, 0}}));

  // A move with the left button held down reports the button.
  XTestFakeButtonEvent(user.display(), 1, True, CurrentTime);
  user.MovePointer(51, 60);
  XTestFakeButtonEvent(user.display(), 1, False, CurrentTime);
  user.Sync();
  // The release of the button adds no event either.
  EXPECT_EQ(PumpFor(2),
            (std::vector<Event>{{'d', 1, 0, 50, 60}, {'m', 1, 0, 51, 60}}));

  // With nothing pending the pump returns at once.
  platform::PumpMessages();
  EXPECT_TRUE(events.empty());
}

TEST(ScreenWindow, PresentedFrameShowsOnTheScreenWithAndWithoutSharedMemory) {
  x11_test::Client user;
  // One pixel more than the screen each way, so the last column and row of the frame fall outside
  // the window.
  const int width = user.width() + 1,
            height = user.height() + 1;  // as the canvas
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "MIT-SHM" : "plain XPutImage");
    linux_x11::AllowSharedMemory(shared);
    // The second frame flips the top bit of each colour byte, so it differs from the first at
    // every pixel and a leftover picture cannot pass for it.
    const std::uint32_t tint = shared ? 0 : 0x00808080;
    Hdc display = platform::CreateDCA("DISPLAY", "", "", nullptr);
    Hdc canvas = platform::CreateCompatibleDC(display);
    platform::Hbitmap bitmap =
        platform::CreateCompatibleBitmap(display, width, height);
    // The old bitmap is kept to be selected back at the end, since GDI does not allow deleting a
    // bitmap that is still selected.
    platform::Hgdiobj previous = platform::SelectObject(canvas, bitmap);
    platform::DeleteDC(display);
    // Fill the canvas with the pattern, through a source of our own.
    soft::Surface picture(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) picture.at(x, y) = Pattern(x, y) ^ tint;
    // The device context draws from `picture` itself, so it is deleted while the surface still
    // exists.
    Hdc source = soft::CreateDeviceDC(&picture);
    platform::BitBlt(canvas, 0, 0, width, height, source, 0, 0,
                     platform::kSrcCopy);
    platform::DeleteDC(source);

    Hdc windowDC = platform::GetDC(screenWindow);
    ASSERT_NE(windowDC, nullptr);
    platform::BitBlt(windowDC, 0, 0, width, height, canvas, 0, 0,
                     platform::kSrcCopy);
    EXPECT_EQ(platform::ReleaseDC(screenWindow, windowDC), 1);
    // The pump after a frame waits until the display has shown it.
    platform::PumpMessages();

    soft::Surface screen = user.ReadScreen();
    int wrong = 0;
    // The loop runs over the screen's size, not the canvas's, which leaves out the extra column
    // and row.
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x)
        wrong += screen.at(x, y) != (Pattern(x, y) ^ tint);
    EXPECT_EQ(wrong, 0) << "every pixel of the screen shows the frame";

    platform::SelectObject(canvas, previous);
    platform::DeleteObject(bitmap);
    platform::DeleteDC(canvas);
  }
  // Later tests should find shared memory allowed again, whichever way the loop ended.
  linux_x11::AllowSharedMemory(true);
  // Each context and bitmap made in the loop must be released by now; one forgotten here or in an
  // earlier test would show in these counts.
  EXPECT_EQ(soft::LiveDeviceContexts(), 0);
  EXPECT_EQ(soft::LiveBitmaps(), 0);
}

TEST(ScreenWindow, CursorIsHiddenWhileItsDisplayCountIsBelowZero) {
  x11_test::Client user;
  ASSERT_FALSE(user.CursorInvisible()) << "visible at the start, count 0";
  struct Step {
    bool show;
    int count;
    bool hidden;
  };
  // ShowCursor returns the count after the change. From -2 one show gives -1, still hidden, and
  // the next gives 0, visible. The steps end at 0, so the cursor is left as it was found.
  const Step steps[] = {{false, -1, true}, {false, -2, true}, {true, -1, true},
                        {true, 0, false},  {true, 1, false},  {false, 0, false},
                        {false, -1, true}, {true, 0, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "to count " << step.count);
    EXPECT_EQ(platform::ShowCursor(step.show), step.count);
    EXPECT_EQ(user.CursorInvisible(), step.hidden);
  }
}

TEST(ScreenWindow, SetWindowPosMovesKeepsTheSizeAndRaisesAboveOthers) {
  x11_test::Client user;
  ::Window id = XId(user);
  // Another client's window on top of ours.
  XSetWindowAttributes attributes{};
  // Keeps a window manager out of the mapping and stacking of this window.
  attributes.override_redirect = True;
  ::Window other = XCreateWindow(user.display(), user.root(), 0, 0, 50, 50, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect, &attributes);
  XMapRaised(user.display(), other);
  user.Sync();
  // Without the other window on top first, the raise checked below would prove nothing.
  ASSERT_EQ(user.Stack().back(), other);

  platform::SetWindowPos(screenWindow, platform::kHwndTopmost, 5, 7, 0, 0,
                         platform::kSwpShowWindow | platform::kSwpNoSize);
  XWindowAttributes moved = Attributes(user, id);
  EXPECT_EQ(moved.x, 5);
  EXPECT_EQ(moved.y, 7);
  EXPECT_EQ(moved.width, user.width()) << "size unchanged";
  EXPECT_EQ(moved.height, user.height());
  EXPECT_EQ(user.Stack().back(), id);

  // Covered again, the window raises itself when the pump sees it.
  XRaiseWindow(user.display(), other);
  user.Sync();
  ASSERT_EQ(user.Stack().back(), other);
  // No event is awaited; the pause inside PumpFor gives the server time to report the covering
  // before the pump runs.
  PumpFor(0);
  EXPECT_EQ(user.Stack().back(), id);

  // Back to the corner, as the tests that follow share this window.
  platform::SetWindowPos(screenWindow, platform::kHwndTopmost, 0, 0, 0, 0,
                         platform::kSwpShowWindow | platform::kSwpNoSize);
  XDestroyWindow(user.display(), other);
  user.Sync();
}

TEST(ImeWindow, IsMappedOnlyWhereNobodySeesIt) {
  x11_test::Client user;
  Hwnd ime = platform::LoadImeWindow();
  ASSERT_NE(ime, nullptr);
  ::Window id = 0;
  // Both windows bear the same caption, so frmScreen is ruled out by its id.
  for (::Window window : user.Stack())
    if (window != XId(user) && user.Property(window, "WM_NAME") == "Whirlpane")
      id = window;
  ASSERT_NE(id, 0u) << "ImeForm exists and bears the caption";
  XWindowAttributes loaded = Attributes(user, id);
  EXPECT_EQ(loaded.width, 104) << "1560 twips at 96 dots per inch";
  // At 96 dots per inch a pixel is 15 twips: 7275 / 15 = 485 here and 3720 / 15 = 248 below.
  EXPECT_EQ(loaded.x, 485);
  EXPECT_EQ(loaded.y, 248);

  platform::ShowImeWindow(ime);
  EXPECT_EQ(Attributes(user, id).map_state, IsUnmapped)
      << "its design place is on screen";
  platform::SetWindowTopTwips(ime, -2200);
  // -2200 / 15 is about -146.67, rounded to -147. With a width of 104 the right edge lies at -43,
  // still left of the screen, so the window may be mapped.
  platform::SetWindowLeftTwips(ime, -2200);
  XWindowAttributes placed = Attributes(user, id);
  EXPECT_EQ(placed.x, -147);
  EXPECT_EQ(placed.y, -147);
  EXPECT_EQ(placed.map_state, IsViewable) << "shown, wholly outside the screen";
  std::vector<::Window> stack = user.Stack();
  ASSERT_GE(stack.size(), 2u);
  EXPECT_EQ(stack.back(), XId(user)) << "frmScreen stays above it";
  EXPECT_EQ(stack[stack.size() - 2], id)
      << "ImeForm lies right below frmScreen";
  platform::Rect client{-1, -1, -1, -1};
  ASSERT_TRUE(platform::GetClientRect(ime, &client));
  EXPECT_EQ(client.right, 104);
  // X allows no window of height 0, so the client height reported here cannot simply be the X
  // window's own.
  EXPECT_EQ(client.bottom, 0);

  // Keys still reach frmScreen.
  user.Key(XK_Escape, true);
  user.Key(XK_Escape, false);
  // Escape arrives as virtual key 0x1B, so mapping ImeForm has not taken the keyboard away.
  EXPECT_EQ(PumpFor(1), (std::vector<Event>{{'k', 0x1B, 0, 0, 0}}));
}

TEST(Twips, ConvertAtTheGivenResolutionRoundingHalvesToEven) {
  struct Case {
    int twips, dotsPerInch, pixels;
  };
  // An inch has 1440 twips, so pixels are twips * dpi / 1440. At 144 dpi, 5, 15 and 25 twips are
  // 0.5, 1.5 and 2.5 pixels and become 0, 2 and 2; negative halves go the same way, -1.5 to -2.
  const Case cases[] = {{-2200, 96, -147}, {7275, 96, 485},    {3720, 96, 248},
                        {1560, 96, 104},   {15, 96, 1},        {7, 96, 0},
                        {8, 96, 1},        {-2200, 120, -183}, {5, 144, 0},
                        {15, 144, 2},      {25, 144, 2},       {-5, 144, 0},
                        {-15, 144, -2},    {0, 96, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(linux_x11::TwipsToPixels(c.twips, c.dotsPerInch), c.pixels)
        << c.twips << " twips at " << c.dotsPerInch << " dpi";
  // The pixel positions expected of ImeForm above rest on this resolution.
  EXPECT_EQ(linux_x11::PixelsPerInch(), 96) << "Xvfb sets no Xft.dpi";
}

}  // namespace
