// The program's one connection to the X server, shared by the drawing and
// window files of the Linux platform: opened on first use, with the
// screen's geometry and pixel format, MIT-SHM detection, and moving whole
// pictures between our 0x00RRGGBB surfaces and X drawables.
//
// Pixels are converted as pixel_format.h says: TrueColor visuals of any
// channel masks and depth.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/linux/x11/pixel_format.h"
#include "platform/soft/soft_gdi.h"

namespace linux_x11 {

// The open connection; ends the program fatally when there is no X server.
Display* Connection();
// The connection if it is open, else null; never opens one.
Display* ConnectionIfOpen();
// Flushes and closes the connection, if open.
void CloseConnection();

int ScreenNumber();
Window RootId();
int ScreenWidth();
int ScreenHeight();

// The screen's logical resolution, as Windows' LOGPIXELS: the Xft.dpi
// resource where the desktop sets one (GTK reads the same), else 96.
int PixelsPerInch();
// Twips to pixels at the screen's resolution, halves to even.
int TwipsToPixels(int twips);
int TwipsToPixels(int twips, int pixelsPerInch);

// True when the server offers MIT-SHM to this client and it is allowed.
bool SharedMemoryInUse();
// Lets tests and benchmarks force the plain protocol path; takes effect
// at the next present.
void AllowSharedMemory(bool allow);
// True when MIT-SHM is in use and the server also makes pixmaps over
// shared segments, so a frame can be presented straight from its image.
bool SharedPixmapsInUse();

// True when the server offers the Present extension (frames shown at its
// refreshes, completions reported) and it is allowed; its events are then
// generic events of PresentOpcode().
bool PresentInUse();
int PresentOpcode();
// Lets tests force the timed pacing of servers without Present; takes
// effect for windows attached afterwards.
void AllowPresent(bool allow);

// Sleeps until the server sends something or `microseconds` have passed
// (at least a millisecond, at most 50), and reads what came into Xlib's
// queue.
void WaitForEvents(std::int64_t microseconds);

// Copies the root window as it shows now into `into`, resized to the
// screen's size.
void ReadRootWindow(soft::Surface& into);
// Copies the part of a drawable of the screen's default visual and depth
// at (x, y) and of the surface's size into `into`; false (and `into`
// unchanged) when the server refuses.
bool ReadDrawable(Drawable drawable, int x, int y, soft::Surface& into);

// Puts a surface onto a window at (0, 0): the whole surface, or only the
// part that changed since the last present (the window keeps the rest).
// Keeps one shared-memory image of the window's size when MIT-SHM is in
// use, and otherwise sends the pixels with plain XPutImage. The images are
// of the window's visual and depth: the screen's default unless told.
class Presenter {
 public:
  Presenter() = default;
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The window's visual and depth, where they are not the screen's
  // default (a window of someone else's); the next present is whole.
  void UseVisual(Visual* visual, int depth);

  // The surface to draw a window's frame on, `width` x `height`: the
  // shared-memory image itself where the server's format is ours, so a
  // present copies nothing; else a surface of its own. Waits until the
  // server has read the last present's image. Stays valid until the next
  // call or Reset.
  soft::Surface& SurfaceFor(int width, int height);
  // True once after SurfaceFor gave a new surface (black, forgetting what
  // the one before showed).
  bool TakeReplaced() {
    const bool replaced = replaced_;
    replaced_ = false;
    return replaced;
  }
  // Presents the surface SurfaceFor gave: only `changed`, unless the
  // window may have lost its pixels (a new size, a new image, Invalidate):
  // then the whole surface. The same as Put(drawable, gc, Prepare(changed)).
  void Present(Drawable window, GC gc, const soft::Box& changed);
  // The part of the surface that the window needs, for a present of
  // `changed`: `changed` with what was to be repaired, or the whole surface;
  // brought into the shared image where it is not the surface itself.
  // Empty when the window shows the surface already.
  soft::Box Prepare(const soft::Box& changed);
  // Sends that part of the surface to the same place of `drawable` (the
  // window, or a pixmap of its size, depth and visual).
  void Put(Drawable drawable, GC gc, const soft::Box& area);
  // The window's pixels were lost (uncovered): the next present is whole.
  void Invalidate() { wholeNext_ = true; }
  // The window lost the pixels of `box` (exposed): the next present
  // brings them back with what changed.
  void Repair(const soft::Box& box);
  // A pixmap over the shared image, of the window's depth (made on first
  // asking, for `drawable`'s screen), or 0 where there is none. Valid until
  // the image goes (Reset, a new size). Whatever is presented from it
  // must be done before the surface is drawn on again.
  Pixmap SharedPixmap(Drawable drawable);
  // Frees the shared image (when the window goes away or changes size).
  void Reset();
  bool UsesSharedMemory() const { return sharedImage_ != nullptr; }
  // The surface SurfaceFor last gave.
  soft::Surface& surface() { return surface_; }
  const soft::Surface& surface() const { return surface_; }

 private:
  bool CreateSharedImage(int width, int height);
  const PixelFormat& Format();

  PixelFormat format_;
  bool formatChosen_ = false;
  XImage* sharedImage_ = nullptr;
  void* sharedInfo_ = nullptr;  // XShmSegmentInfo, kept out of this header
  Pixmap sharedPixmap_ = 0;
  soft::Box repair_;
  bool putPending_ = false;
  bool sharedFailed_ = false;
  bool wholeNext_ = true;
  soft::Surface surface_;
  bool surfaceLent_ = false;  // surface_ is the shared image's memory
  // The shared image holds surface_ as the last present left it.
  bool imageCurrent_ = false;
  bool replaced_ = false;
  int width_ = 0, height_ = 0;  // of the last present
};

// X errors never end the program: the handler counts them. Tests and the
// MIT-SHM probe read the count around a request.
unsigned long ErrorCount();

}  // namespace linux_x11
