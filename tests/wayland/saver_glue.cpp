// A test program: the saver's own code (StartUp and everything below it)
// over the Wayland client alone, with just enough of the other platform
// operations around it: the drawing forwarded to the software surfaces,
// the settings file, the process. It runs "/s" on a Wayland compositor
// the way the product's Wayland backend does, so the client can be tried
// end to end on its own.
//
// Lacks what the product has: the instance claim, the settings dialog and
// message boxes (a message goes to stderr), the built-in picture when the
// desktop gives none (the saver then turns a black picture).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/wayland/wayland_display.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace {

std::vector<std::string> arguments;
std::unique_ptr<linux_wayland::Display> display;

linux_wayland::Display& Compositor() {
  if (!display) {
    std::string why;
    display = linux_wayland::Display::Connect(&why);
    if (!display) {
      std::fprintf(stderr, "gyrosav: %s\n", why.c_str());
      _exit(1);
    }
  }
  return *display;
}

struct WindowRecord {};
WindowRecord desktopWindow, screenWindow, imeWindow;
platform::ScreenWindowHandlers screenHandlers{};
soft::DeviceTracking tracking;
int cursorCount = 0;

soft::Surface picture;
bool pictureRead = false;

platform::Hwnd Handle(WindowRecord* record) {
  return reinterpret_cast<platform::Hwnd>(record);
}

}  // namespace

namespace platform {

// ---- Process ----------------------------------------------------------------
void KeepCommandLine(int count, char** words) {
  for (int i = 1; i < count; ++i) arguments.push_back(words[i]);
}
bool PreviousInstance() { return false; }
std::string ArgumentText() {
  std::string text;
  for (const std::string& argument : arguments)
    text += (text.empty() ? "" : " ") + argument;
  return text;
}
void EndProcess() { _exit(0); }
void FatalError() { _exit(1); }
void ShowStopMessage(MessageId message, const char* title) {
  std::fprintf(stderr, "%s: %s\n", title ? title : "Whirlpane",
               MessageText(message));
}

// ---- Drawing ----------------------------------------------------------------
Hdc CreateDCA(const char*, const char*, const char*, const DeviceModeA*) {
  return soft::CreateDeviceDC(&picture, [] {
    if (pictureRead) return;
    pictureRead = true;
    const linux_wayland::Picture source = Compositor().ReadDesktop(picture);
    std::fprintf(stderr, "saver_glue: picture from %s\n",
                 source == linux_wayland::Picture::Screencopy ? "screencopy"
                 : source == linux_wayland::Picture::Portal   ? "portal"
                                                              : "nowhere");
  });
}
Hdc CreateCompatibleDC(Hdc dc) { return soft::CreateCompatibleDC(dc); }
Hbitmap CreateCompatibleBitmap(Hdc dc, int width, int height) {
  return soft::CreateCompatibleBitmap(dc, width, height);
}
Hgdiobj SelectObject(Hdc dc, Hgdiobj object) {
  return soft::SelectObject(dc, object);
}
bool DeleteObject(Hgdiobj object) { return soft::DeleteObject(object); }
bool DeleteDC(Hdc dc) { return soft::DeleteDC(dc); }
bool StretchBlt(Hdc destination, int x, int y, int width, int height,
                Hdc source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, std::uint32_t rop) {
  return soft::StretchBlt(destination, x, y, width, height, source, sourceX,
                          sourceY, sourceWidth, sourceHeight, rop);
}
bool BitBlt(Hdc destination, int x, int y, int width, int height, Hdc source,
            int sourceX, int sourceY, std::uint32_t rop) {
  return soft::BitBlt(destination, x, y, width, height, source, sourceX,
                      sourceY, rop);
}
Hgdiobj GetStockObject(int object) { return soft::GetStockObject(object); }
bool Rectangle(Hdc dc, int left, int top, int right, int bottom) {
  return soft::Rectangle(dc, left, top, right, bottom);
}

Hdc GetDC(Hwnd window) {
  if (window != Handle(&screenWindow)) return nullptr;
  return soft::CreateTrackedDeviceDC(&Compositor().FrameSurface(), &tracking);
}
int ReleaseDC(Hwnd window, Hdc dc) {
  if (window != Handle(&screenWindow) || !dc) return 0;
  Compositor().Present(tracking.damage);
  tracking.damage = soft::Box{};
  soft::DeleteDC(dc);
  return 1;
}

// ---- Windows ----------------------------------------------------------------
Hwnd GetDesktopWindow() { return Handle(&desktopWindow); }
bool GetClientRect(Hwnd window, Rect* rect) {
  if (!rect ||
      (window != Handle(&desktopWindow) && window != Handle(&screenWindow)))
    return false;
  *rect = Rect{0, 0, Compositor().DesktopWidth(), Compositor().DesktopHeight()};
  return true;
}
int ShowCursor(bool show) {
  cursorCount += show ? 1 : -1;
  if (display) display->HideCursor(cursorCount < 0);
  return cursorCount;
}
bool SetWindowPos(Hwnd window, std::intptr_t, int, int, int, int,
                  unsigned flags) {
  if (window == Handle(&screenWindow) && (flags & kSwpShowWindow))
    ShowScreenWindow(window);
  return true;
}
void PumpMessages() {
  if (display) display->Dispatch();
}
Hwnd LoadScreenWindow(const ScreenWindowHandlers& handlers) {
  screenHandlers = handlers;
  if (handlers.load) handlers.load();
  return Handle(&screenWindow);
}
void ShowScreenWindow(Hwnd window) {
  if (window == Handle(&screenWindow)) Compositor().Show(screenHandlers);
}
Hwnd LoadImeWindow() { return Handle(&imeWindow); }
void ShowImeWindow(Hwnd) {}
void SetWindowTopTwips(Hwnd, int) {}
void SetWindowLeftTwips(Hwnd, int) {}

// ---- The settings dialog: not in this program ------------------------------
Hwnd LoadSetupDialog(const DialogHandlers&) {
  std::fprintf(stderr, "saver_glue: no settings dialog in this program\n");
  _exit(2);
}
void SetControlCaption(Hwnd, int, const std::string&) {}
void SetSliderValue(Hwnd, int, int) {}
void ShowModal(Hwnd) {}

}  // namespace platform
