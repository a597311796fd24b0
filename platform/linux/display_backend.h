// The display systems the Linux saver runs on, and the one seam between
// them and the rest of the Linux platform. One backend is chosen once, at
// the first call that needs a display, from a small table (as SDL picks a
// video driver): Wayland where a compositor answers, else X11; module mode
// (a daemon's or locker's window) is always X11, since the daemons that
// host it are X11 programs. GTK (the dialog and the message boxes) is told
// the same choice, so that "/s" and "/c" land on the same server.
//
// GDK_BACKEND, the variable with which GTK's users force its choice, forces
// ours too: "x11" or "wayland" (a list such as "wayland,x11" is tried in
// order; "*" is the default order).
//
// Each backend owns the saver's window frmScreen on its system, the
// desktop's picture, the cursor, the input and the presenting of frames;
// the window bookkeeping that platform.h asks for (handles, the cursor's
// display count, ImeForm's place) is shared, in screen_windows.cpp.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace linux_display {

enum class System { X11, Wayland };

class Backend {
 public:
  virtual ~Backend() = default;

  // The desktop that frmScreen covers, in pixels, and its picture as it
  // shows now (asked once, before frmScreen is shown).
  virtual int DesktopWidth() = 0;
  virtual int DesktopHeight() = 0;
  virtual void ReadDesktop(soft::Surface& into) = 0;

  // The display's logical resolution, as Windows' LOGPIXELS (96 where it
  // says none).
  virtual int PixelsPerInch() = 0;

  // frmScreen: made hidden, of the desktop's size; `handlers` get its
  // input once it is shown. PlaceScreen is SetWindowPos's new place (when
  // `move`), size (when `size`) and raising to the top, where the system
  // lets the program decide them.
  virtual void LoadScreen(const platform::ScreenWindowHandlers& handlers) = 0;
  virtual void PlaceScreen(bool move, int x, int y, bool size, int width,
                           int height, bool raise) = 0;
  virtual void ShowScreen() = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // The cursor over the program's windows: hidden or shown.
  virtual void SetCursorHidden(bool hidden) = 0;

  // ImeForm, which no user ever sees: a window wholly outside the screen
  // where the system has such places, else nothing at all.
  virtual void PlaceAuxiliary(int x, int y, int width, bool shown) = 0;

  // The surface for frmScreen's next frame, of its size; `replaced` tells
  // that it is new (black, forgetting what the last frame showed). Valid
  // until Present.
  virtual soft::Surface& FrameSurface(bool* replaced) = 0;
  // What is known of that surface's pixels, where the backend keeps it
  // for each of its surfaces (null: one record for the window serves).
  virtual soft::DeviceTracking* FrameTracking() { return nullptr; }
  // Shows the frame; `changed` bounds what differs from the last one. May
  // wait for the display (the backend's pace).
  virtual void Present(const soft::Box& changed) = 0;

  // Hands pending input to the handlers; returns at once.
  virtual void Pump() = 0;
  // Ends the connection (windows gone, grabs and claims let go); called
  // as the process ends.
  virtual void Close() = 0;
};

// The system the program runs on, decided once (see above); never opens a
// window.
System ChosenSystem();
// The backend of that system, made on first use; ends the program with
// one line on stderr when there is no display at all.
Backend& CurrentBackend();
// The backend if one was made, else null.
Backend* BackendIfMade();

}  // namespace linux_display
