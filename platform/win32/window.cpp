// The windows of saver mode on Windows, and the window services around them.
//
// frmScreen: a borderless popup (WS_POPUP) of a class with the stock black
// brush as background and the program's icon; created hidden over the whole
// screen, shown maximized. It has no paint handler: DefWindowProc erases it
// black until the first frame is presented. Key-down (system keys too) and
// mouse-down / mouse-move messages go to the handlers, with the key code,
// the shift state (1 Shift, 2 Ctrl, 4 Alt) and the button mask (1 left,
// 2 right, 4 middle, 8 and 16 for the two extra buttons) and positions in
// client pixels.
// ImeForm: an ordinary captioned top-level window that is a tool window, so
// that it gets no taskbar button; no handlers. It is shown without taking
// the activation, so key presses keep reaching frmScreen.
// Only one frmScreen exists per process.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/common/pump_pacing.h"
#include "platform/platform.h"
#include "platform/win32/conversions.h"
#include "platform/win32/frame_presented.h"

namespace {

constexpr wchar_t kScreenClass[] = L"gyrosav.frmScreen";
constexpr wchar_t kImeClass[] = L"gyrosav.ImeForm";
constexpr int kIconResource = 1;

// ImeForm at design time, in twips.
constexpr int kImeLeftTwips = 7275;
constexpr int kImeTopTwips = 3720;
constexpr int kImeClientWidthTwips = 1560;
constexpr int kImeClientHeightTwips = 0;
constexpr DWORD kImeStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kImeExStyle = WS_EX_TOOLWINDOW;

platform::ScreenWindowHandlers g_screenHandlers = {};

HWND Native(platform::Hwnd window) { return reinterpret_cast<HWND>(window); }
platform::Hwnd Wrap(HWND window) {
  return reinterpret_cast<platform::Hwnd>(window);
}

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// The display's dots per inch along x (LOGPIXELSX) or y (LOGPIXELSY).
int DotsPerInch(int axis) {
  HDC screen = ::GetDC(nullptr);
  const int dots = screen ? ::GetDeviceCaps(screen, axis) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dots > 0 ? dots : 96;
}

int KeyShiftState() {
  int shift = 0;
  if (::GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (::GetKeyState(VK_CONTROL) < 0) shift |= 2;
  if (::GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

// Mouse messages carry Shift and Ctrl in wParam; Alt only the key state has.
int MouseShiftState(WPARAM flags) {
  int shift = 0;
  if (flags & MK_SHIFT) shift |= 1;
  if (flags & MK_CONTROL) shift |= 2;
  if (::GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

int MouseButtons(WPARAM flags) {
  int buttons = 0;
  if (flags & MK_LBUTTON) buttons |= 1;
  if (flags & MK_RBUTTON) buttons |= 2;
  if (flags & MK_MBUTTON) buttons |= 4;
  if (flags & MK_XBUTTON1) buttons |= 8;
  if (flags & MK_XBUTTON2) buttons |= 16;
  return buttons;
}

// Client coordinates are signed 16-bit halves of lParam.
float MouseX(LPARAM position) {
  return static_cast<float>(static_cast<short>(LOWORD(position)));
}
float MouseY(LPARAM position) {
  return static_cast<float>(static_cast<short>(HIWORD(position)));
}

void MouseDown(int button, WPARAM flags, LPARAM position) {
  if (g_screenHandlers.mouseDown)
    g_screenHandlers.mouseDown(button, MouseShiftState(flags), MouseX(position),
                               MouseY(position));
}

LRESULT CALLBACK ScreenProcedure(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (g_screenHandlers.keyDown)
        g_screenHandlers.keyDown(static_cast<int>(wParam), KeyShiftState());
      return 0;
    case WM_LBUTTONDOWN: MouseDown(1, wParam, lParam); return 0;
    case WM_RBUTTONDOWN: MouseDown(2, wParam, lParam); return 0;
    case WM_MBUTTONDOWN: MouseDown(4, wParam, lParam); return 0;
    case WM_XBUTTONDOWN:
      MouseDown(HIWORD(wParam) == XBUTTON2 ? 16 : 8, wParam, lParam);
      return TRUE;
    case WM_MOUSEMOVE:
      if (g_screenHandlers.mouseMove)
        g_screenHandlers.mouseMove(MouseButtons(wParam),
                                   MouseShiftState(wParam), MouseX(lParam),
                                   MouseY(lParam));
      return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// ImeForm's client area is 0 pixels high, less than the system's smallest
// tracking size for a captioned window; without this the frame would be
// made taller at creation.
LRESULT CALLBACK ImeProcedure(HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  if (message == WM_GETMINMAXINFO) {
    auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
    limits->ptMinTrackSize.x = 0;
    limits->ptMinTrackSize.y = 0;
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure,
                         HBRUSH background) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = Instance();
  windowClass.hIcon = static_cast<HICON>(
      ::LoadImageW(Instance(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0,
                   0, LR_DEFAULTSIZE));
  windowClass.hIconSm = static_cast<HICON>(::LoadImageW(
      Instance(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
      ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor =
      ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  // A second registration (a second window of the class) fails harmlessly.
  ::RegisterClassExW(&windowClass);
}

std::int64_t PerformanceCounter() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

platform::common::PumpPacing& Pacing() {
  static platform::common::PumpPacing pacing = [] {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return platform::common::PumpPacing(frequency.QuadPart);
  }();
  return pacing;
}

// Moves a window's outer top-left corner, keeping the other coordinate.
void MoveWindowCorner(HWND window, int* left, int* top) {
  RECT frame;
  if (!::GetWindowRect(window, &frame)) return;
  POINT corner = {frame.left, frame.top};
  HWND parent = ::GetAncestor(window, GA_PARENT);
  if ((::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) && parent)
    ::MapWindowPoints(HWND_DESKTOP, parent, &corner, 1);
  ::SetWindowPos(window, nullptr, left ? *left : corner.x,
                 top ? *top : corner.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

namespace platform {

Hwnd GetDesktopWindow() { return Wrap(::GetDesktopWindow()); }

bool GetClientRect(Hwnd window, Rect* rect) {
  RECT client;
  if (!rect || !::GetClientRect(Native(window), &client)) return false;
  rect->left = client.left;
  rect->top = client.top;
  rect->right = client.right;
  rect->bottom = client.bottom;
  return true;
}

int ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

bool SetWindowPos(Hwnd window, std::intptr_t insertAfter, int x, int y,
                  int width, int height, unsigned flags) {
  HWND after = insertAfter == kHwndTopmost
                   ? HWND_TOPMOST
                   : reinterpret_cast<HWND>(insertAfter);
  return ::SetWindowPos(Native(window), after, x, y, width, height, flags) != 0;
}

// Paced (pump_pacing.h): most asks return at once, after one look at the
// clock.
void PumpMessages() {
  common::PumpPacing& pacing = Pacing();
  if (!pacing.Due(PerformanceCounter())) return;
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  pacing.Pumped(PerformanceCounter());
}

void win32::NoteFramePresented() { Pacing().FramePresented(); }

Hwnd LoadScreenWindow(const ScreenWindowHandlers& handlers) {
  g_screenHandlers = handlers;
  RegisterWindowClass(kScreenClass, ScreenProcedure,
                      static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  const std::wstring caption = win32::Widen(kDisplayName);
  HWND window = ::CreateWindowExW(0, kScreenClass, caption.c_str(), WS_POPUP, 0,
                                  0, ::GetSystemMetrics(SM_CXSCREEN),
                                  ::GetSystemMetrics(SM_CYSCREEN), nullptr,
                                  nullptr, Instance(), nullptr);
  if (g_screenHandlers.load) g_screenHandlers.load();
  return Wrap(window);
}

void ShowScreenWindow(Hwnd window) {
  ::ShowWindow(Native(window), SW_SHOWMAXIMIZED);
  ::UpdateWindow(Native(window));
}

Hwnd LoadImeWindow() {
  RegisterWindowClass(kImeClass, ImeProcedure,
                      reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  const int dotsX = DotsPerInch(LOGPIXELSX);
  const int dotsY = DotsPerInch(LOGPIXELSY);
  RECT frame = {0, 0, win32::TwipsToPixels(kImeClientWidthTwips, dotsX),
                win32::TwipsToPixels(kImeClientHeightTwips, dotsY)};
  ::AdjustWindowRectEx(&frame, kImeStyle, FALSE, kImeExStyle);
  const std::wstring caption = win32::Widen(kDisplayName);
  HWND window = ::CreateWindowExW(
      kImeExStyle, kImeClass, caption.c_str(), kImeStyle,
      win32::TwipsToPixels(kImeLeftTwips, dotsX),
      win32::TwipsToPixels(kImeTopTwips, dotsY), frame.right - frame.left,
      frame.bottom - frame.top, nullptr, nullptr, Instance(), nullptr);
  return Wrap(window);
}

void ShowImeWindow(Hwnd window) {
  ::ShowWindow(Native(window), SW_SHOWNOACTIVATE);
}

void SetWindowTopTwips(Hwnd window, int twips) {
  int top = win32::TwipsToPixels(twips, DotsPerInch(LOGPIXELSY));
  MoveWindowCorner(Native(window), nullptr, &top);
}

void SetWindowLeftTwips(Hwnd window, int twips) {
  int left = win32::TwipsToPixels(twips, DotsPerInch(LOGPIXELSX));
  MoveWindowCorner(Native(window), &left, nullptr);
}

}  // namespace platform
