// "gyrosav /s" on X11: frmScreen is a black override-redirect window of
// our own over the whole screen that grabs the keyboard and the pointer
// while it is shown and hands key, button and motion events to its
// handlers from the pump; ImeForm is a window that is mapped only while it
// lies wholly outside the screen, so it is never seen; the desktop's
// picture is the root window as it shows before our windows are mapped.
//
// Frames follow the display (paced_presenter.h): one a refresh where the
// server offers Present, else one every module mode's default delay. The
// pump after a frame waits for that, handing input to the handlers as it
// comes, so a key still ends the saver at once.
//
// The wheel is no button on Windows and does not count as one here.
// Lacks: window managers that stack other override-redirect windows above
// ours after we raised it (we raise again when told our window got
// covered).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "platform/common/pump_pacing.h"
#include "platform/common/steady_clock.h"
#include "platform/linux/module_options.h"
#include "platform/linux/program_icon.h"
#include "platform/linux/x11/backends.h"
#include "platform/linux/x11/input_codes.h"
#include "platform/linux/x11/paced_presenter.h"
#include "platform/linux/x11/session.h"

namespace linux_x11 {
namespace {

using platform::common::SteadyMicroseconds;

constexpr char kCaption[] = "Whirlpane";
constexpr long kPointerEvents = ButtonPressMask | PointerMotionMask;

Atom Intern(const char* name) { return XInternAtom(Connection(), name, False); }

void SetCaption(::Window id, const char* caption) {
  Display* display = Connection();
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
  XChangeProperty(
      Connection(), id, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
      reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
}

// The program's icon, the same picture as on Windows.
void SetIcon(::Window id) {
  using linux_icon::kSize;
  std::vector<unsigned long> data;  // Xlib wants longs for 32-bit items
  data.reserve(2 + kSize * kSize);
  data.push_back(kSize);
  data.push_back(kSize);
  for (std::uint32_t pixel : linux_icon::kPixels) data.push_back(pixel);
  XChangeProperty(Connection(), id, Intern("_NET_WM_ICON"), XA_CARDINAL, 32,
                  PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()),
                  int(data.size()));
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

class FullScreenWindow final : public linux_display::Backend {
 public:
  int DesktopWidth() override { return linux_x11::ScreenWidth(); }
  int DesktopHeight() override { return linux_x11::ScreenHeight(); }
  void ReadDesktop(soft::Surface& into) override { ReadRootWindow(into); }
  int PixelsPerInch() override { return linux_x11::PixelsPerInch(); }

  void LoadScreen(const platform::ScreenWindowHandlers& handlers) override {
    handlers_ = handlers;
    width_ = linux_x11::ScreenWidth();
    height_ = linux_x11::ScreenHeight();
    screen_ = Create(0, 0, width_, height_,
                     KeyPressMask | kPointerEvents | StructureNotifyMask |
                         VisibilityChangeMask);
    SetStates(screen_, {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"});
    SetIcon(screen_);
    frames_.Attach(screen_);
    XFlush(Connection());
  }

  void PlaceScreen(bool move, int x, int y, bool size, int width, int height,
                   bool raise) override {
    Display* display = Connection();
    if (move) {
      x_ = x;
      y_ = y;
    }
    if (size) {
      width_ = width;
      height_ = height;
    }
    XMoveResizeWindow(display, screen_, x_, y_, unsigned(width_),
                      unsigned(height_));
    if (raise) XRaiseWindow(display, screen_);
    XFlush(display);
  }

  void ShowScreen() override {
    if (screenMapped_) return;
    Display* display = Connection();
    XMapRaised(display, screen_);
    screenMapped_ = true;
    PlaceImeBelowScreen();
    // A grab needs a viewable window.
    WaitUntilViewable(display, screen_);
    Retry([&] {
      return XGrabKeyboard(display, screen_, True, GrabModeAsync, GrabModeAsync,
                           CurrentTime) == GrabSuccess;
    });
    grabbedPointer_ = Retry([&] {
      return XGrabPointer(display, screen_, True, kPointerEvents, GrabModeAsync,
                          GrabModeAsync, None, CurrentCursor(),
                          CurrentTime) == GrabSuccess;
    });
    // The first report of the pointer's place, as Windows sends one when a
    // window appears under it.
    ::Window rootReturn, childReturn;
    int rootX, rootY, windowX, windowY;
    unsigned mask;
    if (XQueryPointer(display, screen_, &rootReturn, &childReturn, &rootX,
                      &rootY, &windowX, &windowY, &mask))
      pendingMoves_.push_back(Move{ButtonState(mask), ShiftState(mask),
                                   float(windowX), float(windowY)});
    XFlush(display);
  }

  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }

  void SetCursorHidden(bool hidden) override {
    cursorHidden_ = hidden;
    Display* display = ConnectionIfOpen();
    if (!display) return;
    const Cursor cursor = CurrentCursor();
    for (::Window id : {screen_, ime_}) {
      if (!id) continue;
      if (cursor)
        XDefineCursor(display, id, cursor);
      else
        XUndefineCursor(display, id);
    }
    if (grabbedPointer_)
      XChangeActivePointerGrab(display, kPointerEvents, cursor, CurrentTime);
    XFlush(display);
  }

  // ImeForm is mapped only where nobody can see it, and below the saver
  // window: on Windows frmScreen is topmost and ImeForm an ordinary window.
  void PlaceAuxiliary(int x, int y, int width, bool shown) override {
    Display* display = Connection();
    if (!ime_) {
      // Its client area is 0 high; X windows are at least 1 high.
      ime_ = Create(x, y, width, 1, NoEventMask);
      SetStates(ime_, {"_NET_WM_STATE_SKIP_TASKBAR"});
    } else {
      XMoveResizeWindow(display, ime_, x, y, unsigned(width), 1);
    }
    imeShown_ = shown;
    imeOutside_ = x + width <= 0 || y + 1 <= 0 ||
                  x >= linux_x11::ScreenWidth() ||
                  y >= linux_x11::ScreenHeight();
    if (imeShown_ && imeOutside_) {
      if (!imeMapped_) {
        PlaceImeBelowScreen();
        XMapWindow(display, ime_);
        imeMapped_ = true;
      }
    } else if (imeMapped_) {
      XUnmapWindow(display, ime_);
      imeMapped_ = false;
    }
    XFlush(display);
  }

  soft::Surface& FrameSurface(bool* replaced) override {
    return frames_.SurfaceFor(width_, height_, replaced);
  }
  soft::DeviceTracking* FrameTracking() override { return frames_.Tracking(); }

  // Only what the frame changed goes to the server.
  void Present(const soft::Box& changed) override {
    frames_.Present(changed);
    pumpPacing_.FramePresented();
  }

  void Pump() override {
    while (!pendingMoves_.empty()) {
      const Move move = pendingMoves_.front();
      pendingMoves_.pop_front();
      if (handlers_.mouseMove)
        handlers_.mouseMove(move.buttons, move.shift, move.x, move.y);
    }
    Display* display = ConnectionIfOpen();
    if (!display) return;
    // Events that Xlib has already read go out on every call; the socket is
    // looked into as the pacing says (pump_pacing.h).
    // One look at the clock for both rules where the socket is not read:
    // this runs twice a strip.
    std::int64_t now = SteadyMicroseconds();
    if (pumpPacing_.Due(now)) {
      XPending(display);
      now = SteadyMicroseconds();
      pumpPacing_.Pumped(now);
    }
    HandleQueued(display);
    // After a frame, the next waits for the display's pace; input goes to
    // the handlers as it comes.
    while (!frames_.Due(now)) {
      WaitForEvents(frames_.WaitMicroseconds(now));
      HandleQueued(display);
      now = SteadyMicroseconds();
    }
  }

  // Closing the connection destroys our windows and ends our grabs at
  // once, before the process is gone.
  void Close() override { CloseConnection(); }

 private:
  struct Move {
    int buttons, shift;
    float x, y;
  };

  ::Window Create(int x, int y, int width, int height, long events) {
    Display* display = Connection();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, ScreenNumber());
    attributes.border_pixel = 0;
    // No window manager moves, frames or restacks it; under a manager as
    // under a bare server it stays exactly where and as we put it.
    attributes.override_redirect = True;
    attributes.event_mask = events;
    attributes.cursor = CurrentCursor();
    const ::Window id = XCreateWindow(
        display, RootId(), x, y, unsigned(width), unsigned(height), 0,
        CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask |
            CWCursor,
        &attributes);
    SetCaption(id, kCaption);
    return id;
  }

  void PlaceImeBelowScreen() {
    if (!ime_ || !screenMapped_) return;
    XWindowChanges changes{};
    changes.sibling = screen_;
    changes.stack_mode = Below;
    XConfigureWindow(Connection(), ime_, CWSibling | CWStackMode, &changes);
  }

  Cursor CurrentCursor() {
    if (!cursorHidden_) return None;
    if (!invisibleCursor_) {
      Display* display = Connection();
      static const char empty[1] = {0};
      const Pixmap pixmap =
          XCreateBitmapFromData(display, RootId(), empty, 1, 1);
      XColor black{};
      invisibleCursor_ =
          XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
      XFreePixmap(display, pixmap);
    }
    return invisibleCursor_;
  }

  void HandleQueued(Display* display) {
    while (XEventsQueued(display, QueuedAlready) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (frames_.HandleEvent(event)) continue;
      if (event.xany.window == screen_) Dispatch(event);
    }
  }

  void Dispatch(XEvent& event) {
    switch (event.type) {
      case KeyPress: {
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        if (handlers_.keyDown)
          handlers_.keyDown(VirtualKey(key),
                            ShiftStateWith(key, event.xkey.state));
        break;
      }
      case ButtonPress:
        // Buttons 4 to 7 are the wheel, which Windows reports apart.
        if (event.xbutton.button >= 4 && event.xbutton.button <= 7) break;
        if (handlers_.mouseDown)
          handlers_.mouseDown(VisualBasicButton(event.xbutton.button),
                              ShiftState(event.xbutton.state),
                              float(event.xbutton.x), float(event.xbutton.y));
        break;
      case MotionNotify:
        if (handlers_.mouseMove)
          handlers_.mouseMove(ButtonState(event.xmotion.state),
                              ShiftState(event.xmotion.state),
                              float(event.xmotion.x), float(event.xmotion.y));
        break;
      case VisibilityNotify:
        // Something got above the saver: it belongs on top, and what it
        // covered is lost, so the next frame goes whole.
        frames_.Invalidate();
        if (event.xvisibility.state != VisibilityUnobscured)
          XRaiseWindow(event.xany.display, screen_);
        break;
      default: break;
    }
  }

  platform::ScreenWindowHandlers handlers_{};
  ::Window screen_ = 0, ime_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool screenMapped_ = false, grabbedPointer_ = false;
  bool imeShown_ = false, imeOutside_ = false, imeMapped_ = false;
  bool cursorHidden_ = false;
  Cursor invisibleCursor_ = 0;
  std::deque<Move> pendingMoves_;
  // Where the server has no Present, frames come as module mode's do at
  // its default delay.
  PacedPresenter frames_{linux_module::kDefaultDelayMicroseconds};
  platform::common::PumpPacing pumpPacing_{1'000'000};
};

}  // namespace

std::unique_ptr<linux_display::Backend> MakeFullScreenWindow() {
  return std::make_unique<FullScreenWindow>();
}

}  // namespace linux_x11
