// The settings dialog frmSetup on Windows: a plain top-level window built
// from the control table in resources/setup_layout, with its own modal
// loop. Every control is a direct child of the window (controls inside a
// group box are placed at the box's position plus their own), so one
// window procedure sees every notification. The dialog manager is not
// used: Tab and Shift+Tab follow the table's focus order, Enter reaches
// the focused control as a character, and Esc means nothing.
//
// What the user does is reported through DialogHandlers; values set by the
// program (SetSliderValue) raise nothing. Only one dialog exists at a time.
// Lacks: arrow keys do not move the focus between the buttons, and
// characters come as UTF-16 code units, not in the ANSI code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/conversions.h"
#include "resources/setup_layout.h"

namespace {

// A control's window id is this plus its table index; the procedures below find controls by handle
// instead.
constexpr int kFirstControlId = 100;
constexpr wchar_t kClassName[] = L"GyrosavSetupDialog";
// The font of every text but the credit label.
constexpr wchar_t kTextFontName[] = L"MS UI Gothic";
// In whole points; MakeFont takes hundredths, so 9 is passed as 900.
constexpr int kTextFontPoints = 9;

// One thumb drag of one slider. While it lasts, each new position is reported as scroll; the
// release reports change once, if the value differs from the one at the start.
struct SliderState {
  bool dragging = false;
  // Kept apart because tracking moves the bar itself: at the release the bar's own position is
  // already the dragged one.
  int valueBeforeDrag = 0;
  // The last position reported, so that repeated track messages for the same value raise nothing.
  int lastTrack = 0;
};

// The arrays share one index, the row in kSetupControls, which is also the control number handed
// to the handlers.
struct DialogState {
  HWND window = nullptr;
  HWND controls[kSetupControlCount] = {};
  // Filled for sliders and push buttons, the two kinds that get ControlProc; null for the rest.
  WNDPROC originalProcs[kSetupControlCount] = {};
  SliderState sliders[kSetupControlCount];
  platform::DialogHandlers handlers = {};
  HBRUSH background = nullptr;
  HFONT textFont = nullptr;
  HFONT creditFont = nullptr;
  // The child that gets the focus back when the window is activated or receives the focus itself.
  HWND lastFocus = nullptr;
  // Keeps ShowModal's loop going; WM_CLOSE clears it.
  bool modalRunning = false;
  bool closed = false;  // after the close box no event is reported
};

// Global because the window procedures and a load handler without a handle must all reach the same
// state.
DialogState g_dialog;

using platform::TwipsToPixels;
using platform::win32::Widen;

// Table index of a control, or -1. Null is turned away first, since slots not yet filled are null
// and would match it.
int ControlIndex(HWND control) {
  if (!control) return -1;
  for (int i = 0; i < kSetupControlCount; ++i)
    if (g_dialog.controls[i] == control) return i;
  return -1;
}

// Takes ControlIndex's -1 as well and answers false, so callers need no check of their own.
bool IsSlider(int index) {
  return index >= 0 && kSetupControls[index].kind == ControlKind::Slider;
}

bool IsButton(int index) {
  return index >= 0 && kSetupControls[index].kind == ControlKind::PushButton;
}

// Asked before each event handler is called; load is the exception, running before the dialog can
// be closed.
bool Reporting() { return !g_dialog.closed; }

// SetFocus sends WM_KILLFOCUS and WM_SETFOCUS before it returns, so a slider's lostFocus handler
// runs inside this call. If the window itself has the focus, the index passed on is -1.
void MoveFocus(HWND from, bool backwards) {
  ::SetFocus(
      g_dialog.controls[NextInFocusOrder(ControlIndex(from), backwards)]);
}

// The focused push button is drawn as the default one, as a dialog would.
void MarkDefaultButton(int index, bool isDefault) {
  ::SendMessageW(g_dialog.controls[index], BM_SETSTYLE,
                 isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// Stands in front of the system's procedure for sliders and push buttons. It adds key, focus and
// default-button handling, then passes nearly everything on to the original procedure, without
// which the control would neither draw nor react.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam,
                             LPARAM lParam) {
  int index = ControlIndex(hwnd);
  if (index < 0) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  WNDPROC original = g_dialog.originalProcs[index];
  switch (message) {
    case WM_GETDLGCODE:
      // Every key, Enter included, belongs to the control.
      return ::CallWindowProcW(original, hwnd, message, wParam, lParam) |
             DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_CHAR:
      // Tab moves the focus and is not reported as a key press.
      if (wParam == '\t') return 0;
      if (Reporting() && g_dialog.handlers.keyPress)
        g_dialog.handlers.keyPress(index, static_cast<int>(wParam));
      // The character still reaches the control after the handler has seen it.
      break;
    case WM_SETFOCUS:
      g_dialog.lastFocus = hwnd;
      if (IsButton(index)) MarkDefaultButton(index, true);
      break;
    // The original procedure runs first, so the control has finished its own focus change before
    // its style is altered or the handler runs. Its result is returned directly, since falling out
    // of the switch would call it a second time.
    case WM_KILLFOCUS: {
      LRESULT result =
          ::CallWindowProcW(original, hwnd, message, wParam, lParam);
      if (IsButton(index)) MarkDefaultButton(index, false);
      // Lost-focus means the focus moved to another control of the dialog;
      // switching to another program or to a message box is not one.
      const HWND next = reinterpret_cast<HWND>(wParam);
      // wParam is the window gaining the focus, null if it belongs to no window of this thread.
      // The root of a child control is the dialog window, while a message box is its own root.
      const bool withinDialog =
          next != nullptr && ::GetAncestor(next, GA_ROOT) == g_dialog.window;
      if (IsSlider(index) && withinDialog && Reporting() &&
          g_dialog.handlers.lostFocus)
        g_dialog.handlers.lostFocus(index);
      return result;
    }
    default: break;
  }
  return ::CallWindowProcW(original, hwnd, message, wParam, lParam);
}

// Turns a scroll bar's request into a new value. The bar does not move its own thumb, so each
// accepted value is set here, and set before the handler is called so that the handler finds the
// bar up to date.
void HandleScroll(HWND bar, int request) {
  int index = ControlIndex(bar);
  if (!IsSlider(index)) return;
  const ControlLayout& layout = kSetupControls[index];
  SliderState& slider = g_dialog.sliders[index];

  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  // The track position is read from here in full; the one packed into wParam has only 16 bits.
  info.fMask = SIF_POS | SIF_TRACKPOS;
  ::GetScrollInfo(bar, SB_CTL, &info);
  int current = info.nPos;
  int next = current;
  switch (request) {
    case SB_LINELEFT: next = current - 1; break;
    case SB_LINERIGHT: next = current + 1; break;
    case SB_PAGELEFT: next = current - layout.largeChange; break;
    case SB_PAGERIGHT: next = current + layout.largeChange; break;
    case SB_LEFT: next = layout.minimum; break;
    case SB_RIGHT: next = layout.maximum; break;
    case SB_THUMBTRACK: {
      // The first track message of a drag: the bar still stands at its old value, which is saved
      // for the comparison at the release.
      if (!slider.dragging) {
        slider.dragging = true;
        slider.valueBeforeDrag = current;
        slider.lastTrack = current;
      }
      int track = info.nTrackPos;
      if (track < layout.minimum) track = layout.minimum;
      if (track > layout.maximum) track = layout.maximum;
      if (track == slider.lastTrack) return;
      slider.lastTrack = track;
      ::SetScrollPos(bar, SB_CTL, track, TRUE);
      if (Reporting() && g_dialog.handlers.scroll)
        g_dialog.handlers.scroll(index, track);
      return;
    }
    // The release of the thumb. A drag from 10 to 14 reports scroll for the values passed and then
    // change with 14; dragged back to 10 before the release, it reports no change.
    case SB_THUMBPOSITION: {
      // Without a preceding track message the bar's present position serves as the starting value.
      int before = slider.dragging ? slider.valueBeforeDrag : current;
      slider.dragging = false;
      int track = info.nTrackPos;
      if (track < layout.minimum) track = layout.minimum;
      if (track > layout.maximum) track = layout.maximum;
      ::SetScrollPos(bar, SB_CTL, track, TRUE);
      if (track != before && Reporting() && g_dialog.handlers.change)
        g_dialog.handlers.change(index, track);
      return;
    }
    // Also ends a drag for which no thumb position message came, so the next one saves a fresh
    // starting value.
    case SB_ENDSCROLL: slider.dragging = false; return;
    default: return;
  }
  // Steps may overshoot: with a maximum of 100 and a largeChange of 10, a page right from 95 gives
  // 105 and is cut to 100.
  if (next < layout.minimum) next = layout.minimum;
  if (next > layout.maximum) next = layout.maximum;
  // At the end of the range a further step changes nothing and is not reported.
  if (next == current) return;
  ::SetScrollPos(bar, SB_CTL, next, TRUE);
  if (Reporting() && g_dialog.handlers.change)
    g_dialog.handlers.change(index, next);
}

LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
      // lParam is the bar's handle; it is null for a window's own built-in scroll bar.
      if (lParam) HandleScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        int index = ControlIndex(reinterpret_cast<HWND>(lParam));
        // The kind is checked because a group box is of the BUTTON class too.
        if (IsButton(index) && Reporting() && g_dialog.handlers.click)
          g_dialog.handlers.click(index);
      }
      return 0;
    case WM_CTLCOLORSTATIC:
    // Labels and boxes are painted in the form's colour. The returned brush stays owned by
    // g_dialog; the system does not delete it.
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetBkMode(dc, TRANSPARENT);
      ::SetBkColor(dc, RGB(kSetupForm.backgroundRed, kSetupForm.backgroundGreen,
                           kSetupForm.backgroundBlue));
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(g_dialog.background);
    }
    // Returning before DefWindowProc matters: its default is to give the focus to the window
    // itself, which would take it from the control.
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && g_dialog.lastFocus) {
        ::SetFocus(g_dialog.lastFocus);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (g_dialog.lastFocus) ::SetFocus(g_dialog.lastFocus);
      return 0;
    // DefWindowProc must not see this message, since it would destroy the window. The flag is set
    // before hiding, so that focus changes caused by the hiding report nothing.
    case WM_CLOSE:
      // The close box ends the modal loop; the window stays for the logic.
      g_dialog.closed = true;
      g_dialog.modalRunning = false;
      ::ShowWindow(hwnd, SW_HIDE);
      return 0;
    default: break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The class is registered once per process and keeps the icon and brush of that first call, so
// g_dialog.background must exist beforehand.
void RegisterDialogClass(HINSTANCE instance, HICON icon) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DialogProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon;
  windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  windowClass.hbrBackground = g_dialog.background;
  windowClass.lpszClassName = kClassName;
  ::RegisterClassExW(&windowClass);
  registered = true;
}

// 7200 is 72 points to the inch times 100: 900 hundredths at 96 dots give 900 * 96 / 7200 = 12.
// The minus sign makes that the character height without internal leading, not the cell height.
HFONT MakeFont(const wchar_t* name, int hundredthsOfPoint, int charset,
               int dotsPerInch) {
  return ::CreateFontW(
      -::MulDiv(hundredthsOfPoint, dotsPerInch, 7200), 0, 0, 0, FW_NORMAL,
      FALSE, FALSE, FALSE, static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS,
      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name);
}

// The load handler runs before LoadSetupDialog has returned the handle, so
// a null handle names the one dialog as well.
HWND Control(platform::Hwnd dialog, int control) {
  HWND window = reinterpret_cast<HWND>(dialog);
  if ((window && window != g_dialog.window) || control < 0 ||
      control >= kSetupControlCount)
    return nullptr;
  return g_dialog.controls[control];
}

}  // namespace

namespace platform {

// Builds the window hidden and runs the load handler; ShowModal displays it later. The order
// counts: brush before class, fonts before controls, and all controls before load, which may set
// captions and values.
Hwnd LoadSetupDialog(const DialogHandlers& handlers) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  g_dialog.handlers = handlers;
  g_dialog.closed = false;
  g_dialog.background = ::CreateSolidBrush(RGB(kSetupForm.backgroundRed,
                                               kSetupForm.backgroundGreen,
                                               kSetupForm.backgroundBlue));
  HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  RegisterDialogClass(instance, icon);

  HDC screen = ::GetDC(nullptr);
  int dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
  int dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);

  g_dialog.textFont =
      MakeFont(kTextFontName, kTextFontPoints * 100, SHIFTJIS_CHARSET, dpiY);
  // The added 0.5 rounds to the nearest hundredth where the cast alone would cut: 8.25 points
  // become 825.
  g_dialog.creditFont =
      MakeFont(Widen(kSetupForm.creditFontName).c_str(),
               static_cast<int>(kSetupForm.creditFontPoints * 100 + 0.5),
               kSetupForm.creditFontCharset, dpiY);

  // No WS_VISIBLE, so nothing appears while the controls are being made.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  RECT frame;
  // The rectangle starts as the client area. AdjustWindowRectEx grows it outwards by border and
  // caption, so the form's left and top place the client area, not the outer corner.
  frame.left = TwipsToPixels(kSetupForm.left, dpiX);
  frame.top = TwipsToPixels(kSetupForm.top, dpiY);
  frame.right = frame.left + TwipsToPixels(kSetupForm.clientWidth, dpiX);
  frame.bottom = frame.top + TwipsToPixels(kSetupForm.clientHeight, dpiY);
  ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);

  HWND window = ::CreateWindowExW(
      exStyle, kClassName, Widen(kSetupForm.caption).c_str(), style, frame.left,
      frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
      nullptr, instance, nullptr);
  // Stored before the load handler runs, because Control compares handles with it.
  g_dialog.window = window;
  if (icon) {
    ::SendMessageW(window, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(icon));
    HANDLE small =
        ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON),
                     ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    ::SendMessageW(window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(small ? small : icon));
  }

  for (int i = 0; i < kSetupControlCount; ++i) {
    const ControlLayout& layout = kSetupControls[i];
    int x = TwipsToPixels(layout.left, dpiX);
    int y = TwipsToPixels(layout.top, dpiY);
    // A negative parent means the control stands directly on the form. One level is added, so a
    // box's own position must be relative to the form.
    if (layout.parent >= 0) {
      x += TwipsToPixels(kSetupControls[layout.parent].left, dpiX);
      y += TwipsToPixels(kSetupControls[layout.parent].top, dpiY);
    }
    int width = TwipsToPixels(layout.width, dpiX);
    int height = TwipsToPixels(layout.height, dpiY);

    const wchar_t* className = L"STATIC";
    DWORD controlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    switch (layout.kind) {
      case ControlKind::GroupBox:
        className = L"BUTTON";
        controlStyle |= BS_GROUPBOX;
        break;
      case ControlKind::ValueLabel:
        // SS_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
        controlStyle |= SS_RIGHT | SS_NOPREFIX;
        break;
      case ControlKind::CaptionLabel:
      case ControlKind::CreditLabel:
        controlStyle |= SS_LEFT | SS_NOPREFIX;
        break;
      case ControlKind::Slider:
        className = L"SCROLLBAR";
        // SBS_HORZ makes the bar send WM_HSCROLL, the scroll message DialogProc handles.
        controlStyle |= SBS_HORZ | WS_TABSTOP;
        break;
      case ControlKind::PushButton:
        className = L"BUTTON";
        controlStyle |= BS_PUSHBUTTON | WS_TABSTOP;
        break;
    }
    HWND control = ::CreateWindowExW(
        0, className, Widen(layout.caption).c_str(), controlStyle, x, y, width,
        height, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
        instance, nullptr);
    // Must precede the installing of ControlProc below, which finds the original procedure through
    // this entry.
    g_dialog.controls[i] = control;
    HFONT font = layout.kind == ControlKind::CreditLabel ? g_dialog.creditFont
                                                         : g_dialog.textFont;
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    if (layout.kind == ControlKind::Slider) {
      SCROLLINFO info = {};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
      info.nMin = layout.minimum;
      info.nMax = layout.maximum;
      // With no page size the thumb can reach the maximum; for a range of 0 to 100, a page of 10
      // would stop it at 91.
      info.nPage = 0;
      info.nPos = layout.initialValue;
      ::SetScrollInfo(control, SB_CTL, &info, FALSE);
    }
    // These are the kinds that take the focus; labels and boxes keep the system's procedure.
    if (layout.kind == ControlKind::Slider ||
        layout.kind == ControlKind::PushButton) {
      g_dialog.originalProcs[i] = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
          control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
    }
  }
  // A group box lies beneath the controls placed on it.
  for (int i = 0; i < kSetupControlCount; ++i)
    if (kSetupControls[i].kind == ControlKind::GroupBox)
      ::SetWindowPos(g_dialog.controls[i], HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  g_dialog.lastFocus = g_dialog.controls[kInitialFocus];
  if (g_dialog.handlers.load) g_dialog.handlers.load();
  return reinterpret_cast<Hwnd>(window);
}

// Does nothing for a foreign window or an index outside the table, for which Control gives null.
void SetControlCaption(Hwnd dialog, int control, const std::string& utf8) {
  HWND hwnd = Control(dialog, control);
  if (hwnd) ::SetWindowTextW(hwnd, Widen(utf8).c_str());
}

// SetScrollPos sends no WM_HSCROLL, so HandleScroll does not run and no handler hears of the new
// value. The system keeps the value within the bar's range.
void SetSliderValue(Hwnd dialog, int control, int value) {
  HWND hwnd = Control(dialog, control);
  if (!hwnd || kSetupControls[control].kind != ControlKind::Slider) return;
  ::SetScrollPos(hwnd, SB_CTL, value, TRUE);
}

// Returns once the close box is used, the program is quitting or the queue fails. The window is
// not destroyed, so captions and sliders can still be set afterwards.
void ShowModal(Hwnd dialog) {
  HWND window = reinterpret_cast<HWND>(dialog);
  if (!window || window != g_dialog.window) return;
  // Lifts the silence left by an earlier close, so a dialog shown again reports its events.
  g_dialog.closed = false;
  g_dialog.modalRunning = true;
  g_dialog.lastFocus = g_dialog.controls[kInitialFocus];
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  ::SetForegroundWindow(window);
  ::SetFocus(g_dialog.controls[kInitialFocus]);
  // Keyboard use shows the focus rectangle from the start.
  ::SendMessageW(window, WM_CHANGEUISTATE,
                 MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);

  MSG message;
  // The null window filter takes messages for every window of the thread, so the others keep
  // working while the dialog is open.
  while (g_dialog.modalRunning) {
    BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // WM_QUIT has been taken from the queue here; it is posted again with its exit code so that an
    // outer loop sees it too.
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // On failure the message is not filled in and must not be dispatched.
    if (got < 0) break;
    // Caught before TranslateMessage, so a Tab that moves the focus produces no WM_CHAR.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
      HWND focus = ::GetFocus();
      // A Tab pressed in another window of the thread goes its normal way.
      if (focus == window || ControlIndex(focus) >= 0) {
        // A negative key state means Shift is down, which walks the order backwards.
        MoveFocus(focus, ::GetKeyState(VK_SHIFT) < 0);
        continue;
      }
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  g_dialog.modalRunning = false;
}

}  // namespace platform
