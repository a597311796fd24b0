// The operations of Windows that the program calls, and nothing more.
//
// app/, settings/ and saver/ include this header and no other part of the
// platform. Each program links exactly one implementation:
//   platform/win32/     the real Windows calls (the product, gyrosav.scr)
//   platform/linux/     X11 and GTK over our own software surfaces
//   platform/headless/  a virtual screen with scripted input, for tests
// Handles are opaque; no system header is dragged in here.
#pragma once

#include <cstdint>
#include <string>

#include "resources/messages.h"

namespace platform {

struct DeviceContext;
struct GdiObject;
struct Window;

using Hdc = DeviceContext*;
using Hgdiobj = GdiObject*;  // a bitmap or a brush
using Hbitmap = GdiObject*;
using Hwnd = Window*;

// The ANSI device-mode record in its 124-byte form (up to the display
// frequency). The program never fills it in.
struct DeviceModeA {
  unsigned char bytes[124];
};

struct Rect {
  std::int32_t left, top, right, bottom;
};

constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr int kBlackBrush = 4;
constexpr std::intptr_t kHwndTopmost = -1;
constexpr unsigned kSwpNoSize = 0x0001;
constexpr unsigned kSwpShowWindow = 0x0040;

// ---- Drawing services -------------------------------------------------
// Same arguments and effects as the GDI functions of the same names. A call
// on a null handle does nothing and reports failure; a bitmap too large to
// allocate is refused with a null handle.
Hdc CreateDCA(const char* driver, const char* device, const char* output,
              const DeviceModeA* mode);
Hdc CreateCompatibleDC(Hdc dc);
Hbitmap CreateCompatibleBitmap(Hdc dc, int width, int height);
Hgdiobj SelectObject(Hdc dc, Hgdiobj object);
bool DeleteObject(Hgdiobj object);
bool DeleteDC(Hdc dc);
bool StretchBlt(Hdc destination, int x, int y, int width, int height,
                Hdc source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, std::uint32_t rop);
bool BitBlt(Hdc destination, int x, int y, int width, int height, Hdc source,
            int sourceX, int sourceY, std::uint32_t rop);
Hgdiobj GetStockObject(int object);
bool Rectangle(Hdc dc, int left, int top, int right, int bottom);
Hdc GetDC(Hwnd window);
int ReleaseDC(Hwnd window, Hdc dc);

// ---- Profile (INI) file -----------------------------------------------
// A bare file name resolves to one fixed directory: the Windows directory,
// or on Linux $XDG_CONFIG_HOME (else ~/.config), where a write goes; on
// Linux a read takes the system's file ($XDG_CONFIG_DIRS, else /etc/xdg,
// then the install prefix's etc/xdg) while the user has none.
int GetPrivateProfileStringA(const char* section, const char* key,
                             const char* defaultText, char* buffer,
                             std::uint32_t size, const char* fileName);
int WritePrivateProfileStringA(const char* section, const char* key,
                               const char* text, const char* fileName);

// ---- Process ------------------------------------------------------------
// The program's words as main received them, its name first; called once,
// before anything else. Windows reads its own command line instead.
void KeepCommandLine(int count, char** words);
// True when another copy of the program runs. The first copy holds its
// claim until the process ends.
bool PreviousInstance();
// The command line behind the program's name, without the separating
// blanks, as one text (UTF-8).
std::string ArgumentText();
// Ends the process with exit code 0; all windows close.
[[noreturn]] void EndProcess();
// A fault the program does not test for: ends the process with a nonzero
// exit code, without any window or message.
[[noreturn]] void FatalError();

// ---- Random numbers -----------------------------------------------------
void Randomize();  // seeds the generator from the clock
double Rnd();      // uniform in [0, 1), never 1

// ---- Messages -----------------------------------------------------------
// Modal; stop icon, one OK button. Returns when OK is pressed.
void ShowStopMessage(MessageId message, const char* title);

// ---- Windows --------------------------------------------------------------
Hwnd GetDesktopWindow();
bool GetClientRect(Hwnd window, Rect* rect);
// Lowers (false) or raises (true) the cursor's display count and returns
// the new count; the cursor is hidden while the count is below 0.
int ShowCursor(bool show);
bool SetWindowPos(Hwnd window, std::intptr_t insertAfter, int x, int y,
                  int width, int height, unsigned flags);
// Dispatches every pending window message, input included, and returns.
void PumpMessages();

// The saver window frmScreen: borderless, black, maximized, caption
// "Whirlpane", the program's icon. The platform calls `load` once, while
// the window is still hidden, before LoadScreenWindow returns. Positions
// are in pixels.
struct ScreenWindowHandlers {
  void (*load)();
  void (*keyDown)(int keyCode, int shift);
  void (*mouseDown)(int button, int shift, float x, float y);
  void (*mouseMove)(int button, int shift, float x, float y);
};
Hwnd LoadScreenWindow(const ScreenWindowHandlers& handlers);
void ShowScreenWindow(Hwnd window);  // modeless

// The auxiliary window ImeForm: caption bar, no taskbar button, client
// area 1560 x 0 twips, no handlers. Shown without taking the activation.
Hwnd LoadImeWindow();
void ShowImeWindow(Hwnd window);
void SetWindowTopTwips(Hwnd window, int twips);
void SetWindowLeftTwips(Hwnd window, int twips);

// The settings dialog frmSetup, built from the control table in
// resources/setup_layout.h; `control` is an index into that table.
// The platform reports what the user does; the dialog logic keeps the
// slider values and raises the change events of values it sets itself.
struct DialogHandlers {
  void (*load)();
  void (*change)(int control, int value);  // value changed by the user
  void (*scroll)(int control, int value);  // thumb dragged to value
  void (*lostFocus)(int control);
  void (*keyPress)(int control, int charCode);
  void (*click)(int control);
};
// Creates the dialog hidden and calls `load` before returning.
Hwnd LoadSetupDialog(const DialogHandlers& handlers);
void SetControlCaption(Hwnd dialog, int control, const std::string& utf8);
// Moves the slider; raises no event.
void SetSliderValue(Hwnd dialog, int control, int value);
// Shows the dialog modally with the focus on cmdOK; returns when the user
// closes it through its close box.
void ShowModal(Hwnd dialog);

}  // namespace platform
