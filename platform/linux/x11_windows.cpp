// The saver's windows on X11: frmScreen, a black override-redirect window
// over the whole screen that grabs the keyboard and the pointer while it
// is shown and hands key, button and motion events to its handlers from
// PumpMessages; ImeForm, which exists but is mapped only while it lies
// wholly outside the screen, so it is never seen; the desktop window; the
// cursor's display count; the window device context, presented on release.
//
// In module mode (module_host.h) frmScreen is the host's window instead:
// we draw on it and watch its size, and nothing else: no grab, no cursor,
// no input, no place or stacking of ours; ImeForm has no X window at all.
//
// Key codes are Windows virtual-key codes for the keys that have one (0
// for the rest), shift states and buttons are Visual Basic's (shift 1,
// ctrl 2, alt 4; left 1, right 2, middle 4). The wheel is no button on
// Windows and does not count as one here. Lacks: window managers that
// stack other override-redirect windows above ours after we raised it
// (we raise again when told our window got covered).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/linux/module_host.h"
#include "platform/linux/program_icon.h"
#include "platform/linux/x11_session.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace {

constexpr char kCaption[] = "Whirlpane";
constexpr unsigned kSwpNoMove = 0x0002;
constexpr unsigned kSwpNoZOrder = 0x0004;

// The auxiliary window's design-time place and client size, in twips.
constexpr int kImeLeftTwips = 7275;
constexpr int kImeTopTwips = 3720;
constexpr int kImeWidthTwips = 1560;

enum class Kind { Desktop, Screen, Ime };

struct WindowRecord {
  explicit WindowRecord(Kind kind) : kind(kind) {}
  Kind kind;
  ::Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int clientHeight = 0;  // may be 0 where X needs a height of at least 1
  bool shown = false;    // the program asked to show it
  bool mapped = false;
  bool grabbedPointer = false;
  bool hosted = false;  // someone else's window (module mode)
  platform::ScreenWindowHandlers handlers{};
  soft::Surface surface;          // what the window's device context draws on
  soft::DeviceTracking tracking;  // of `surface`
  linux_x11::Presenter presenter;
  GC gc = nullptr;
};

WindowRecord desktop(Kind::Desktop);
// Every window of ours. Windows live as long as the process, and so does
// this list (never destroyed, so no exit handler runs on a live window).
std::vector<WindowRecord*>& Windows() {
  static auto* windows = new std::vector<WindowRecord*>();
  return *windows;
}
int cursorCount = 0;
Cursor invisibleCursor = 0;

struct MoveReport {
  WindowRecord* window;
  int buttons, shift;
  float x, y;
};
std::vector<MoveReport> pendingMoves;

constexpr std::chrono::microseconds kSocketReadInterval{250};
std::chrono::steady_clock::time_point lastSocketRead;

WindowRecord* Record(platform::Hwnd window) {
  return reinterpret_cast<WindowRecord*>(window);
}

platform::Hwnd Handle(WindowRecord* record) {
  return reinterpret_cast<platform::Hwnd>(record);
}

bool IsOurs(WindowRecord* record) {
  if (!record) return false;
  if (record == &desktop) return true;
  for (WindowRecord* window : Windows())
    if (window == record) return true;
  return false;
}

Atom Intern(const char* name) {
  return XInternAtom(linux_x11::Connection(), name, False);
}

void SetCaption(::Window id, const char* caption) {
  Display* display = linux_x11::Connection();
  XStoreName(display, id, caption);
  XChangeProperty(display, id, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption),
                  int(std::strlen(caption)));
  XClassHint hint;
  char name[] = "gyrosav", className[] = "Gyrosav";
  hint.res_name = name;
  hint.res_class = className;
  XSetClassHint(display, id, &hint);
  long pid = getpid();
  XChangeProperty(display, id, Intern("_NET_WM_PID"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
}

void SetStates(::Window id, const std::vector<const char*>& names) {
  std::vector<Atom> atoms;
  for (const char* name : names) atoms.push_back(Intern(name));
  XChangeProperty(linux_x11::Connection(), id, Intern("_NET_WM_STATE"), XA_ATOM,
                  32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms.data()),
                  int(atoms.size()));
}

// The program's icon, the same picture as on Windows.
void SetIcon(::Window id) {
  using linux_icon::kSize;
  std::vector<unsigned long> data;  // Xlib wants longs for 32-bit items
  data.reserve(2 + kSize * kSize);
  data.push_back(kSize);
  data.push_back(kSize);
  for (std::uint32_t pixel : linux_icon::kPixels) data.push_back(pixel);
  XChangeProperty(linux_x11::Connection(), id, Intern("_NET_WM_ICON"),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()),
                  int(data.size()));
}

Cursor InvisibleCursor() {
  if (invisibleCursor) return invisibleCursor;
  Display* display = linux_x11::Connection();
  static const char empty[1] = {0};
  Pixmap pixmap =
      XCreateBitmapFromData(display, linux_x11::RootId(), empty, 1, 1);
  XColor black{};
  invisibleCursor =
      XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
  XFreePixmap(display, pixmap);
  return invisibleCursor;
}

Cursor CurrentCursor() { return cursorCount < 0 ? InvisibleCursor() : None; }

constexpr long kPointerEvents = ButtonPressMask | PointerMotionMask;

void ApplyCursor() {
  Display* display = linux_x11::ConnectionIfOpen();
  if (!display) return;
  Cursor cursor = CurrentCursor();
  for (WindowRecord* window : Windows()) {
    if (window->hosted || !window->id) continue;
    if (cursor)
      XDefineCursor(display, window->id, cursor);
    else
      XUndefineCursor(display, window->id);
    if (window->grabbedPointer)
      XChangeActivePointerGrab(display, kPointerEvents, cursor, CurrentTime);
  }
  XFlush(display);
}

WindowRecord* CreateWindow(Kind kind, int x, int y, int width, int height,
                           int clientHeight, long events) {
  Display* display = linux_x11::Connection();
  auto* record = new WindowRecord(kind);
  record->x = x;
  record->y = y;
  record->width = width;
  record->height = height;
  record->clientHeight = clientHeight;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, linux_x11::ScreenNumber());
  attributes.border_pixel = 0;
  // No window manager moves, frames or restacks it; under a manager as
  // under a bare server it stays exactly where and as we put it.
  attributes.override_redirect = True;
  attributes.event_mask = events;
  attributes.cursor = CurrentCursor();
  record->id = XCreateWindow(
      display, linux_x11::RootId(), x, y, unsigned(width), unsigned(height), 0,
      CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask | CWCursor,
      &attributes);
  record->gc = XCreateGC(display, record->id, 0, nullptr);
  SetCaption(record->id, kCaption);
  Windows().push_back(record);
  return record;
}

bool OutsideScreen(const WindowRecord& window) {
  return window.x + window.width <= 0 || window.y + window.height <= 0 ||
         window.x >= linux_x11::ScreenWidth() ||
         window.y >= linux_x11::ScreenHeight();
}

void Map(WindowRecord* window) {
  if (window->mapped) return;
  XMapRaised(linux_x11::Connection(), window->id);
  window->mapped = true;
}

void Unmap(WindowRecord* window) {
  if (!window->mapped) return;
  XUnmapWindow(linux_x11::Connection(), window->id);
  window->mapped = false;
}

// ImeForm is mapped only where nobody can see it, and below the saver
// window: on Windows frmScreen is topmost and ImeForm an ordinary window.
void PlaceAuxiliary(WindowRecord* window) {
  if (!window->id) return;
  Display* display = linux_x11::Connection();
  if (window->shown && OutsideScreen(*window)) {
    if (!window->mapped) {
      WindowRecord* screen = nullptr;
      for (WindowRecord* other : Windows())
        if (other->kind == Kind::Screen && other->mapped) screen = other;
      if (screen) {
        XWindowChanges changes{};
        changes.sibling = screen->id;
        changes.stack_mode = Below;
        XConfigureWindow(display, window->id, CWSibling | CWStackMode,
                         &changes);
      }
      XMapWindow(display, window->id);
      window->mapped = true;
    }
  } else {
    Unmap(window);
  }
  XFlush(display);
}

template <typename Attempt>
bool Retry(Attempt attempt) {
  // Another client may hold a grab for a moment (a menu, a drag): try for
  // about a second, as X screen savers do.
  for (int tries = 0; tries < 40; ++tries) {
    if (attempt()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

void WaitUntilViewable(Display* display, ::Window id) {
  for (int tries = 0; tries < 100; ++tries) {
    XWindowAttributes attributes;
    XSync(display, False);
    if (XGetWindowAttributes(display, id, &attributes) &&
        attributes.map_state == IsViewable)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ShiftState(unsigned state) {
  int shift = 0;
  if (state & ShiftMask) shift |= 1;
  if (state & ControlMask) shift |= 2;
  if (state & Mod1Mask) shift |= 4;
  return shift;
}

int ButtonState(unsigned state) {
  int buttons = 0;
  if (state & Button1Mask) buttons |= 1;
  if (state & Button3Mask) buttons |= 2;
  if (state & Button2Mask) buttons |= 4;
  return buttons;
}

int VirtualKey(KeySym key) {
  if (key >= XK_a && key <= XK_z) return int('A' + (key - XK_a));
  if (key >= XK_A && key <= XK_Z) return int('A' + (key - XK_A));
  if (key >= XK_0 && key <= XK_9) return int('0' + (key - XK_0));
  if (key >= XK_F1 && key <= XK_F24) return int(0x70 + (key - XK_F1));
  if (key >= XK_KP_0 && key <= XK_KP_9) return int(0x60 + (key - XK_KP_0));
  switch (key) {
    case XK_BackSpace: return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 0x09;
    case XK_Return:
    case XK_KP_Enter: return 0x0D;
    case XK_Shift_L:
    case XK_Shift_R: return 0x10;
    case XK_Control_L:
    case XK_Control_R: return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return 0x12;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior:
    case XK_KP_Prior: return 0x21;
    case XK_Next:
    case XK_KP_Next: return 0x22;
    case XK_End:
    case XK_KP_End: return 0x23;
    case XK_Home:
    case XK_KP_Home: return 0x24;
    case XK_Left:
    case XK_KP_Left: return 0x25;
    case XK_Up:
    case XK_KP_Up: return 0x26;
    case XK_Right:
    case XK_KP_Right: return 0x27;
    case XK_Down:
    case XK_KP_Down: return 0x28;
    case XK_KP_Begin: return 0x0C;
    case XK_Print: return 0x2C;
    case XK_Insert:
    case XK_KP_Insert: return 0x2D;
    case XK_Delete:
    case XK_KP_Delete: return 0x2E;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Separator: return 0x6C;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    default: return 0;
  }
}

// Windows reports a modifier key's own press in the shift state; X gives
// the state from before the event.
int ShiftStateWith(KeySym key, unsigned state) {
  int shift = ShiftState(state);
  if (key == XK_Shift_L || key == XK_Shift_R) shift |= 1;
  if (key == XK_Control_L || key == XK_Control_R) shift |= 2;
  if (key == XK_Alt_L || key == XK_Alt_R || key == XK_Meta_L ||
      key == XK_Meta_R)
    shift |= 4;
  return shift;
}

int VisualBasicButton(unsigned button) {
  switch (button) {
    case Button1: return 1;
    case Button2: return 4;
    case Button3: return 2;
    default: return 0;
  }
}

WindowRecord* WindowOf(::Window id) {
  for (WindowRecord* window : Windows())
    if (window->id == id) return window;
  return nullptr;
}

void Dispatch(XEvent& event) {
  WindowRecord* window = WindowOf(event.xany.window);
  if (!window || window->kind != Kind::Screen) return;
  if (window->hosted) {
    linux_host::HandleHostEvent(event);
    return;
  }
  const platform::ScreenWindowHandlers& handlers = window->handlers;
  switch (event.type) {
    case KeyPress: {
      KeySym key = XLookupKeysym(&event.xkey, 0);
      if (handlers.keyDown)
        handlers.keyDown(VirtualKey(key),
                         ShiftStateWith(key, event.xkey.state));
      break;
    }
    case ButtonPress:
      // Buttons 4 to 7 are the wheel, which Windows reports apart.
      if (event.xbutton.button >= 4 && event.xbutton.button <= 7) break;
      if (handlers.mouseDown)
        handlers.mouseDown(VisualBasicButton(event.xbutton.button),
                           ShiftState(event.xbutton.state),
                           float(event.xbutton.x), float(event.xbutton.y));
      break;
    case MotionNotify:
      if (handlers.mouseMove)
        handlers.mouseMove(ButtonState(event.xmotion.state),
                           ShiftState(event.xmotion.state),
                           float(event.xmotion.x), float(event.xmotion.y));
      break;
    case VisibilityNotify:
      // Something got above the saver: it belongs on top, and what it
      // covered is lost, so the next frame goes whole.
      window->presenter.Invalidate();
      if (event.xvisibility.state != VisibilityUnobscured)
        XRaiseWindow(event.xany.display, window->id);
      break;
    default: break;
  }
}

}  // namespace

namespace platform {

Hwnd GetDesktopWindow() { return Handle(&desktop); }

bool GetClientRect(Hwnd window, Rect* rect) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || !rect) return false;
  if (record->kind == Kind::Desktop)
    *rect = Rect{0, 0, linux_host::DesktopWidth(), linux_host::DesktopHeight()};
  else
    *rect = Rect{0, 0, record->width, record->clientHeight};
  return true;
}

int ShowCursor(bool show) {
  cursorCount += show ? 1 : -1;
  // Only the crossings of 0 change what is seen.
  if ((show && cursorCount == 0) || (!show && cursorCount == -1)) ApplyCursor();
  return cursorCount;
}

bool SetWindowPos(Hwnd window, std::intptr_t insertAfter, int x, int y,
                  int width, int height, unsigned flags) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || record->kind == Kind::Desktop) return false;
  // The host decides where its window is and what lies above it.
  if (record->hosted || !record->id) return true;
  Display* display = linux_x11::Connection();
  if (!(flags & kSwpNoMove)) {
    record->x = x;
    record->y = y;
  }
  if (!(flags & kSwpNoSize) && width > 0 && height > 0) {
    record->width = width;
    record->height = record->clientHeight = height;
  }
  XMoveResizeWindow(display, record->id, record->x, record->y,
                    unsigned(record->width), unsigned(record->height));
  if (!(flags & kSwpNoZOrder) &&
      (insertAfter == kHwndTopmost || insertAfter == 0))
    XRaiseWindow(display, record->id);
  if (flags & kSwpShowWindow) {
    if (record->kind == Kind::Screen && !record->shown) {
      ShowScreenWindow(window);
    } else if (record->kind == Kind::Ime) {
      record->shown = true;
      PlaceAuxiliary(record);
    }
  }
  XFlush(display);
  return true;
}

void PumpMessages() {
  if (linux_host::Hosted()) linux_host::CheckForEnd();
  // The first report of the pointer's place, as Windows sends one when a
  // window appears under it.
  while (!pendingMoves.empty()) {
    MoveReport report = pendingMoves.front();
    pendingMoves.erase(pendingMoves.begin());
    if (report.window->handlers.mouseMove)
      report.window->handlers.mouseMove(report.buttons, report.shift, report.x,
                                        report.y);
  }
  Display* display = linux_x11::ConnectionIfOpen();
  if (!display) return;
  // A frame pumps twice per strip, some 2000 times at 1080 lines, and a
  // look into the socket costs about 1.7 us: the socket is read at most
  // every quarter of a millisecond, which no user can notice, while the
  // events Xlib has already read go out on every call.
  auto now = std::chrono::steady_clock::now();
  if (now - lastSocketRead >= kSocketReadInterval) {
    lastSocketRead = now;
    XPending(display);
  }
  while (XEventsQueued(display, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    Dispatch(event);
  }
}

Hwnd LoadScreenWindow(const ScreenWindowHandlers& handlers) {
  if (linux_host::Hosted()) {
    auto* record = new WindowRecord(Kind::Screen);
    record->hosted = true;
    record->id = linux_host::AdoptHostWindow(&record->width, &record->height);
    record->clientHeight = record->height;
    record->gc = XCreateGC(linux_x11::Connection(), record->id, 0, nullptr);
    record->handlers = handlers;
    Windows().push_back(record);
    if (handlers.load) handlers.load();
    return Handle(record);
  }
  WindowRecord* record =
      CreateWindow(Kind::Screen, 0, 0, linux_x11::ScreenWidth(),
                   linux_x11::ScreenHeight(), linux_x11::ScreenHeight(),
                   KeyPressMask | kPointerEvents | StructureNotifyMask |
                       VisibilityChangeMask);
  SetStates(record->id, {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"});
  SetIcon(record->id);
  record->handlers = handlers;
  XFlush(linux_x11::Connection());
  if (handlers.load) handlers.load();
  return Handle(record);
}

void ShowScreenWindow(Hwnd window) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || record->kind != Kind::Screen) return;
  record->shown = true;
  if (record->hosted) return;  // shown by its owner, input left to it
  Display* display = linux_x11::Connection();
  Map(record);
  // A grab needs a viewable window.
  WaitUntilViewable(display, record->id);
  Retry([&] {
    return XGrabKeyboard(display, record->id, True, GrabModeAsync,
                         GrabModeAsync, CurrentTime) == GrabSuccess;
  });
  record->grabbedPointer = Retry([&] {
    return XGrabPointer(display, record->id, True, kPointerEvents,
                        GrabModeAsync, GrabModeAsync, None, CurrentCursor(),
                        CurrentTime) == GrabSuccess;
  });
  ::Window rootReturn, childReturn;
  int rootX, rootY, windowX, windowY;
  unsigned mask;
  if (XQueryPointer(display, record->id, &rootReturn, &childReturn, &rootX,
                    &rootY, &windowX, &windowY, &mask))
    pendingMoves.push_back(MoveReport{record, ButtonState(mask),
                                      ShiftState(mask), float(windowX),
                                      float(windowY)});
  XFlush(display);
}

Hwnd LoadImeWindow() {
  if (linux_host::Hosted()) {
    // Nothing of ours may appear beside a daemon's window.
    auto* record = new WindowRecord(Kind::Ime);
    Windows().push_back(record);
    return Handle(record);
  }
  const int left = linux_x11::TwipsToPixels(kImeLeftTwips);
  const int top = linux_x11::TwipsToPixels(kImeTopTwips);
  const int width = linux_x11::TwipsToPixels(kImeWidthTwips);
  // Its client area is 0 high; X windows are at least 1 high.
  WindowRecord* record =
      CreateWindow(Kind::Ime, left, top, width, 1, 0, NoEventMask);
  SetStates(record->id, {"_NET_WM_STATE_SKIP_TASKBAR"});
  XFlush(linux_x11::Connection());
  return Handle(record);
}

void ShowImeWindow(Hwnd window) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || record->kind == Kind::Desktop) return;
  record->shown = true;
  if (record->kind == Kind::Ime) PlaceAuxiliary(record);
}

void SetWindowTopTwips(Hwnd window, int twips) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || record->kind == Kind::Desktop) return;
  record->y = linux_x11::TwipsToPixels(twips);
  if (!record->id) return;
  XMoveWindow(linux_x11::Connection(), record->id, record->x, record->y);
  if (record->kind == Kind::Ime) PlaceAuxiliary(record);
  XFlush(linux_x11::Connection());
}

void SetWindowLeftTwips(Hwnd window, int twips) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || record->kind == Kind::Desktop) return;
  record->x = linux_x11::TwipsToPixels(twips);
  if (!record->id) return;
  XMoveWindow(linux_x11::Connection(), record->id, record->x, record->y);
  if (record->kind == Kind::Ime) PlaceAuxiliary(record);
  XFlush(linux_x11::Connection());
}

Hdc GetDC(Hwnd window) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || record->kind == Kind::Desktop) return nullptr;
  soft::Surface& surface =
      record->presenter.SurfaceFor(record->width, record->height);
  if (record->presenter.TakeReplaced())
    record->tracking = soft::DeviceTracking{};
  return soft::CreateTrackedDeviceDC(&surface, &record->tracking);
}

int ReleaseDC(Hwnd window, Hdc dc) {
  WindowRecord* record = Record(window);
  if (!IsOurs(record) || record->kind == Kind::Desktop || !dc) return 0;
  // Only what the frame changed goes to the server; a daemon's window may
  // have been covered by the daemon's own without our knowing, so there
  // every frame goes whole.
  if (record->hosted) record->presenter.Invalidate();
  record->presenter.Present(record->id, record->gc, record->tracking.damage);
  record->tracking.damage = soft::Box{};
  soft::DeleteDC(dc);
  if (record->hosted) linux_host::AfterPresent();
  return 1;
}

}  // namespace platform
