// The saver windows on Windows (under Wine with an X server): frmScreen's
// properties, the order of its load event, the input it reports, and
// ImeForm's size, position and activation, and the pacing of the pump.
// Skipped when no window can be
// created (no display).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/conversions.h"

namespace {

using platform::win32::TwipsToPixels;

// One record shape serves all four handlers. What code holds follows kind: the key for "key", the
// button for "down", the mask of held buttons for "move", and zero for "load".
struct Event {
  std::string kind;
  int code, shift;
  float x, y;
};

std::vector<Event> g_events;
// Starts false, so a load handler that never ran fails the test just as a visible window would.
bool g_loadSawHiddenWindow = false;

// Looked up by class name because OnLoad runs inside LoadScreenWindow, before that call has
// returned a handle to store in screen_.
HWND FindScreenWindow() { return ::FindWindowW(L"gyrosav.frmScreen", nullptr); }

void OnLoad() {
  HWND window = FindScreenWindow();
  g_loadSawHiddenWindow = window != nullptr && !::IsWindowVisible(window);
  g_events.push_back({"load", 0, 0, 0, 0});
}
void OnKeyDown(int code, int shift) {
  g_events.push_back({"key", code, shift, 0, 0});
}
void OnMouseDown(int button, int shift, float x, float y) {
  g_events.push_back({"down", button, shift, x, y});
}
void OnMouseMove(int buttons, int shift, float x, float y) {
  g_events.push_back({"move", buttons, shift, x, y});
}

// The pump looks at the queue only every 250 us (pump_pacing.h): wait that
// out, then pump.
void PumpAfterTheInterval() {
  ::Sleep(1);
  // The sleep is nominally four intervals long (1000 us against 250 us), so this call gets to the
  // queue instead of returning early.
  platform::PumpMessages();
}

// Both operands become double before the division; in integers, any span under a second would come
// out as 0.
double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// The axis is LOGPIXELSX or LOGPIXELSY. Window positions are converted per axis, so horizontal
// checks need the first and vertical checks the second.
int DotsPerInch(int axis) {
  HDC screen = ::GetDC(nullptr);
  int dots = ::GetDeviceCaps(screen, axis);
  ::ReleaseDC(nullptr, screen);
  return dots;
}

// One frmScreen per process, so the windows are made once for all tests.
class SaverWindows : public ::testing::Test {
 protected:
  // Runs once, before the first test. Later steps overwrite what earlier ones show (showing ends
  // the hidden state, moving loses the design position), so each passing state is saved in a
  // static at the moment it holds, and the tests compare those copies.
  static void SetUpTestSuite() {
    // STATIC is a class the system registers itself, so a failure here means that no window can be
    // made at all. screen_ then stays null and SetUp skips every test.
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1,
                                   nullptr, nullptr, nullptr, nullptr);
    if (!probe) return;
    ::DestroyWindow(probe);
    g_events.clear();
    screen_ = platform::LoadScreenWindow(
        {OnLoad, OnKeyDown, OnMouseDown, OnMouseMove});
    // Counted before anything is shown or pumped, so only events raised by loading are in it.
    eventsAfterLoad_ = g_events.size();
    visibleAfterLoad_ = ::IsWindowVisible(Native(screen_)) != 0;
    platform::ShowScreenWindow(screen_);
    platform::SetWindowPos(screen_, platform::kHwndTopmost, 0, 0, 0, 0,
                           platform::kSwpNoSize | platform::kSwpShowWindow);
    platform::PumpMessages();
    // Taken before the second window exists, as the reference for showing that it does not steal
    // the activation.
    activeBeforeIme_ = ::GetActiveWindow();
    ime_ = platform::LoadImeWindow();
    visibleAfterImeLoad_ = ::IsWindowVisible(Native(ime_)) != 0;
    ::GetWindowRect(Native(ime_), &imeDesignFrame_);
    platform::ShowImeWindow(ime_);
    platform::SetWindowTopTwips(ime_, -2200);
    platform::SetWindowLeftTwips(ime_, -2200);
    platform::PumpMessages();
  }

  // The windows outlive the single test, so messages left by the setup or by an earlier test are
  // pumped out first and their events dropped. Each test then starts with an empty list.
  void SetUp() override {
    if (!screen_) GTEST_SKIP() << "no display to create windows on";
    PumpAfterTheInterval();
    g_events.clear();
  }

  static HWND Native(platform::Hwnd window) {
    return reinterpret_cast<HWND>(window);
  }

  // Static because the test framework builds a new fixture object for each test, while the windows
  // and the saved states must last for all of them.
  static platform::Hwnd screen_, ime_;
  static size_t eventsAfterLoad_;
  static bool visibleAfterLoad_, visibleAfterImeLoad_;
  static HWND activeBeforeIme_;
  static RECT imeDesignFrame_;
};

platform::Hwnd SaverWindows::screen_ = nullptr;
platform::Hwnd SaverWindows::ime_ = nullptr;
size_t SaverWindows::eventsAfterLoad_ = 0;
// The two visibility flags start at true, the value the tests reject, so a state that was never
// recorded cannot pass.
bool SaverWindows::visibleAfterLoad_ = true;
bool SaverWindows::visibleAfterImeLoad_ = true;
HWND SaverWindows::activeBeforeIme_ = nullptr;
RECT SaverWindows::imeDesignFrame_ = {};

TEST_F(SaverWindows, TheLoadEventRunsOnceWhileTheWindowIsStillHidden) {
  EXPECT_EQ(eventsAfterLoad_, 1u);
  EXPECT_TRUE(g_loadSawHiddenWindow);
  EXPECT_FALSE(visibleAfterLoad_);
}

TEST_F(SaverWindows, TheScreenWindowIsABlackBorderlessTopmostMaximizedPopup) {
  HWND window = Native(screen_);
  EXPECT_EQ(window, FindScreenWindow());
  const LONG style = ::GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION) << "no caption bar";
  EXPECT_FALSE(style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME));
  EXPECT_TRUE(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_TRUE(::IsZoomed(window)) << "shown maximized";

  wchar_t caption[64] = {};
  ::GetWindowTextW(window, caption, 64);
  EXPECT_STREQ(caption, L"Whirlpane");
  EXPECT_EQ(
      reinterpret_cast<HBRUSH>(::GetClassLongPtrW(window, GCLP_HBRBACKGROUND)),
      static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  EXPECT_NE(::GetClassLongPtrW(window, GCLP_HICON), 0);

  RECT frame;
  ::GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  EXPECT_EQ(frame.right, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(frame.bottom, ::GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(SaverWindows, TheDesktopClientRectangleIsTheScreen) {
  // Filled with -1 so that a field the call leaves untouched shows up as a failure.
  platform::Rect rect = {-1, -1, -1, -1};
  EXPECT_TRUE(platform::GetClientRect(platform::GetDesktopWindow(), &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(rect.bottom, ::GetSystemMetrics(SM_CYSCREEN));
}

// The messages are posted, not sent, so they reach the handlers only through the pump. Buttons are
// expected as 1, 2, 4 and 8 for left, right, middle and X; shift as 1 for Shift and 2 for Control.
// The move to x = -5 checks that coordinates are read as signed: the same 16 bits unsigned would
// be 65531.
TEST_F(SaverWindows, KeysAndMouseMessagesReachTheHandlers) {
  HWND window = Native(screen_);
  ::PostMessageW(window, WM_KEYDOWN, VK_SHIFT, 0);
  ::PostMessageW(window, WM_SYSKEYDOWN, VK_MENU, 1 << 29);
  ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  ::PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT,
                 MAKELPARAM(5, 6));
  ::PostMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL,
                 MAKELPARAM(7, 8));
  ::PostMessageW(window, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1),
                 MAKELPARAM(9, 10));
  ::PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, 700));
  PumpAfterTheInterval();

  // Must stop the test on a mismatch, since the loop below indexes the seven expected entries by
  // the number of events received.
  ASSERT_EQ(g_events.size(), 7u);
  const Event expected[] = {
      {"key", VK_SHIFT, 0, 0, 0}, {"key", VK_MENU, 0, 0, 0},
      {"down", 1, 0, 3, 4},       {"down", 2, 1, 5, 6},
      {"down", 4, 2, 7, 8},       {"down", 8, 0, 9, 10},
      {"move", 1, 0, -5, 700},
  };
  for (size_t i = 0; i < g_events.size(); ++i) {
    EXPECT_EQ(g_events[i].kind, expected[i].kind) << "event " << i;
    EXPECT_EQ(g_events[i].code, expected[i].code) << "event " << i;
    EXPECT_EQ(g_events[i].shift, expected[i].shift) << "event " << i;
    EXPECT_EQ(g_events[i].x, expected[i].x) << "event " << i;
    EXPECT_EQ(g_events[i].y, expected[i].y) << "event " << i;
  }
}

TEST_F(SaverWindows, PumpingReturnsWhenNothingIsPending) {
  platform::PumpMessages();
  EXPECT_TRUE(g_events.empty());
  MSG message;
  EXPECT_FALSE(::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
}

// The frame loop asks for a pump thousands of times a frame; most asks
// return at once, but none may leave input waiting for long.
TEST_F(SaverWindows, RepeatedAsksDispatchAPendingKeyPromptly) {
  // Pumping right before the post puts the key at the start of a new interval, so the first asks
  // in the loop may well find the pump still waiting.
  PumpAfterTheInterval();
  ::PostMessageW(Native(screen_), WM_KEYDOWN, 'A', 0);
  LARGE_INTEGER start, now;
  ::QueryPerformanceCounter(&start);
  // Gives up after one second, so a pump that never dispatches fails the count below instead of
  // hanging the run.
  do {
    platform::PumpMessages();
    ::QueryPerformanceCounter(&now);
  } while (g_events.empty() && Seconds(start, now) < 1.0);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].kind, "key");
  // The interval is 250 us; the bound leaves room for a busy machine.
  EXPECT_LT(Seconds(start, now), 0.1);
}

// Getting and releasing the window's DC stands for presenting a frame. The pump that follows comes
// without a sleep, soon after the previous one, so it delivers the move only if presenting lifts
// the wait. The x values 10, 11 and 12 tell each frame's event from the one before.
TEST_F(SaverWindows, ThePumpAfterAPresentedFrameAlwaysRuns) {
  HWND window = Native(screen_);
  for (int frame = 0; frame < 3; ++frame) {
    PumpAfterTheInterval();
    g_events.clear();
    ::PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(10 + frame, 20));
    platform::Hdc windowDC = platform::GetDC(screen_);
    platform::ReleaseDC(screen_, windowDC);
    platform::PumpMessages();
    ASSERT_EQ(g_events.size(), 1u) << "frame " << frame;
    EXPECT_EQ(g_events[0].x, 10 + frame);
  }
}

TEST_F(SaverWindows, TheImeWindowIsACaptionedToolWindow1560TwipsWide) {
  HWND window = Native(ime_);
  EXPECT_FALSE(visibleAfterImeLoad_) << "created hidden";
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_TRUE(::GetWindowLongW(window, GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)
      << "no taskbar button";
  wchar_t caption[64] = {};
  ::GetWindowTextW(window, caption, 64);
  EXPECT_STREQ(caption, L"Whirlpane");
  RECT client;
  ::GetClientRect(window, &client);
  // At 96 dpi this is 1560 * 96 / 1440 = 104 pixels. The client height of 0 below leaves nothing
  // but the frame and caption.
  EXPECT_EQ(client.right, TwipsToPixels(1560, DotsPerInch(LOGPIXELSX)));
  EXPECT_EQ(client.bottom, 0);
  // Uses the frame saved before the window was moved: 485 and 248 pixels at 96 dpi.
  EXPECT_EQ(imeDesignFrame_.left, TwipsToPixels(7275, DotsPerInch(LOGPIXELSX)));
  EXPECT_EQ(imeDesignFrame_.top, TwipsToPixels(3720, DotsPerInch(LOGPIXELSY)));
}

TEST_F(SaverWindows, TheImeWindowMovesOffTheScreenWithoutTakingTheActivation) {
  RECT frame;
  ::GetWindowRect(Native(ime_), &frame);
  EXPECT_EQ(frame.left, TwipsToPixels(-2200, DotsPerInch(LOGPIXELSX)));
  EXPECT_EQ(frame.top, TwipsToPixels(-2200, DotsPerInch(LOGPIXELSY)));
  // At 96 dpi the left edge is at -147 and the client is 104 wide, which leaves 43 pixels for both
  // side borders before the window would reach the screen.
  EXPECT_LE(frame.right, 0) << "wholly left of the screen";
  EXPECT_LE(frame.bottom, 0) << "wholly above the screen";
  EXPECT_EQ(activeBeforeIme_, Native(screen_));
  EXPECT_EQ(::GetActiveWindow(), Native(screen_));
}

// Only the difference is checked, because the count the process starts with depends on the system.
// The pair also leaves the count as it found it.
TEST_F(SaverWindows, ShowCursorCountsDownAndUp) {
  const int hidden = platform::ShowCursor(false);
  const int shown = platform::ShowCursor(true);
  EXPECT_EQ(shown, hidden + 1);
}

}  // namespace
