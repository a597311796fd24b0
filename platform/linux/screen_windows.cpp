// The saver's windows as platform.h sees them, on whichever display system
// the program runs (display_backend.h): the handles of frmScreen, ImeForm
// and the desktop, the cursor's display count, ImeForm's place, and the
// window device context, which draws on the backend's frame surface and is
// presented on release. What each window is on the screen, its input and
// its pace belong to the backend.
//
// Positions are pixels, except ImeForm's, which the program gives in twips
// and which are turned into pixels at the display's resolution.
#include <cstdint>

#include "platform/common/twips.h"
#include "platform/linux/display_backend.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace {

constexpr unsigned kSwpNoMove = 0x0002;
constexpr unsigned kSwpNoZOrder = 0x0004;

// ImeForm's design-time place and client size, in twips.
constexpr int kImeLeftTwips = 7275;
constexpr int kImeTopTwips = 3720;
constexpr int kImeWidthTwips = 1560;

enum class Kind { Desktop, Screen, Ime };

struct WindowRecord {
  explicit WindowRecord(Kind kind) : kind(kind) {}
  const Kind kind;
  bool loaded = false;
  bool shown = false;
  int x = 0, y = 0, width = 0;           // ImeForm's place, in pixels
  soft::DeviceTracking tracking;         // frmScreen's frame surface
  soft::DeviceTracking* lent = nullptr;  // the frame surface's, while drawn
};

WindowRecord desktop(Kind::Desktop), screen(Kind::Screen), ime(Kind::Ime);
int cursorCount = 0;

linux_display::Backend& Display() { return linux_display::CurrentBackend(); }

WindowRecord* Record(platform::Hwnd window) {
  auto* record = reinterpret_cast<WindowRecord*>(window);
  if (record == &desktop) return record;
  if ((record == &screen || record == &ime) && record->loaded) return record;
  return nullptr;
}

platform::Hwnd Handle(WindowRecord* record) {
  return reinterpret_cast<platform::Hwnd>(record);
}

int Pixels(int twips) {
  return platform::TwipsToPixels(twips, Display().PixelsPerInch());
}

void PlaceAuxiliary() {
  Display().PlaceAuxiliary(ime.x, ime.y, ime.width, ime.shown);
}

}  // namespace

namespace platform {

Hwnd GetDesktopWindow() { return Handle(&desktop); }

bool GetClientRect(Hwnd window, Rect* rect) {
  WindowRecord* record = Record(window);
  if (!record || !rect) return false;
  switch (record->kind) {
    case Kind::Desktop:
      *rect = Rect{0, 0, Display().DesktopWidth(), Display().DesktopHeight()};
      break;
    case Kind::Screen:
      *rect = Rect{0, 0, Display().ScreenWidth(), Display().ScreenHeight()};
      break;
    case Kind::Ime: *rect = Rect{0, 0, record->width, 0}; break;
  }
  return true;
}

int ShowCursor(bool show) {
  cursorCount += show ? 1 : -1;
  // Only the crossings of 0 change what is seen.
  if ((show && cursorCount == 0) || (!show && cursorCount == -1))
    Display().SetCursorHidden(cursorCount < 0);
  return cursorCount;
}

bool SetWindowPos(Hwnd window, std::intptr_t insertAfter, int x, int y,
                  int width, int height, unsigned flags) {
  WindowRecord* record = Record(window);
  if (!record || record->kind == Kind::Desktop) return false;
  const bool move = !(flags & kSwpNoMove);
  const bool size = !(flags & kSwpNoSize) && width > 0 && height > 0;
  if (record->kind == Kind::Screen) {
    const bool raise = !(flags & kSwpNoZOrder) &&
                       (insertAfter == kHwndTopmost || insertAfter == 0);
    Display().PlaceScreen(move, x, y, size, width, height, raise);
    if ((flags & kSwpShowWindow) && !record->shown) ShowScreenWindow(window);
    return true;
  }
  if (move) {
    record->x = x;
    record->y = y;
  }
  if (size) record->width = width;
  if (flags & kSwpShowWindow) record->shown = true;
  PlaceAuxiliary();
  return true;
}

void PumpMessages() { Display().Pump(); }

Hwnd LoadScreenWindow(const ScreenWindowHandlers& handlers) {
  Display().LoadScreen(handlers);
  screen.loaded = true;
  if (handlers.load) handlers.load();
  return Handle(&screen);
}

void ShowScreenWindow(Hwnd window) {
  WindowRecord* record = Record(window);
  if (!record || record->kind != Kind::Screen) return;
  record->shown = true;
  Display().ShowScreen();
}

Hwnd LoadImeWindow() {
  ime.loaded = true;
  ime.x = Pixels(kImeLeftTwips);
  ime.y = Pixels(kImeTopTwips);
  ime.width = Pixels(kImeWidthTwips);
  PlaceAuxiliary();
  return Handle(&ime);
}

void ShowImeWindow(Hwnd window) {
  WindowRecord* record = Record(window);
  if (!record || record->kind == Kind::Desktop) return;
  record->shown = true;
  if (record->kind == Kind::Ime) PlaceAuxiliary();
}

void SetWindowTopTwips(Hwnd window, int twips) {
  WindowRecord* record = Record(window);
  if (!record || record->kind != Kind::Ime) return;
  record->y = Pixels(twips);
  PlaceAuxiliary();
}

void SetWindowLeftTwips(Hwnd window, int twips) {
  WindowRecord* record = Record(window);
  if (!record || record->kind != Kind::Ime) return;
  record->x = Pixels(twips);
  PlaceAuxiliary();
}

Hdc GetDC(Hwnd window) {
  WindowRecord* record = Record(window);
  if (!record || record->kind != Kind::Screen) return nullptr;
  bool replaced = false;
  soft::Surface& surface = Display().FrameSurface(&replaced);
  soft::DeviceTracking* tracking = Display().FrameTracking();
  if (!tracking) tracking = &record->tracking;
  if (replaced) tracking->Forget();
  tracking->covered = soft::Box{};  // what this frame sets whole
  record->lent = tracking;
  return soft::CreateTrackedDeviceDC(&surface, tracking);
}

int ReleaseDC(Hwnd window, Hdc dc) {
  WindowRecord* record = Record(window);
  if (!record || record->kind != Kind::Screen || !dc) return 0;
  soft::DeviceTracking& tracking =
      record->lent ? *record->lent : record->tracking;
  const soft::Box changed = tracking.damage;
  tracking.damage = soft::Box{};
  // The surface and tracking lent for the frame are the display's: once
  // presented they may be gone (a Wayland output unplugged meanwhile).
  record->lent = nullptr;
  soft::DeleteDC(dc);
  Display().Present(changed);
  return 1;
}

}  // namespace platform
