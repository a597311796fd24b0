// The saver's screen on a Wayland compositor: the Linux platform's Wayland
// display backend calls this and nothing else of the folder.
//
// Implemented: one connection; the desktop as the outputs' layout in
// physical pixels (layout.h); its picture taken once, before the saver is
// shown, by screencopy of every output, else the desktop portal's
// Screenshot, else none; one saver surface per output (a layer-shell
// overlay on all four edges, exclusive zone -1 and exclusive keyboard,
// else a fullscreen xdg_toplevel on that output), including outputs added
// while it runs; shared-memory buffers, at least two a surface, written
// only while the compositor does not hold them, damaged only where the
// frame changed, one frame per frame callback (drawn while the last waits
// for its callback, and committed when that comes); keys, buttons, touches and
// pointer motion to the screen window's handlers, in desktop pixels; the
// cursor hidden over the saver.
//
// Faults end the process with one line on stderr and exit code 1: the
// compositor going away, a protocol error, no output at all, a compositor
// that does not answer within seconds. A surface the compositor closes
// ends the saver as a user's input does (platform::EndProcess).
//
// Lacks: rotated or flipped outputs are pictured unturned; no cursor is
// drawn when the cursor is shown again (the compositor's stays).
//
// Test-only: GYROSAV_WAYLAND_NO_SCREENCOPY=1 makes the picture skip
// screencopy, so that tests reach the portal on a compositor that has both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace linux_wayland {

struct State;

// Where the desktop picture came from.
enum class Picture { Screencopy, Portal, None };

// How the saver's surfaces cover the outputs.
enum class Shell { LayerShell, Toplevel };

// Counts of the pace, for benchmarks and tests.
struct Statistics {
  std::uint64_t frames = 0;     // Present calls
  std::uint64_t commits = 0;    // buffers committed, all surfaces
  std::uint64_t callbacks = 0;  // frame callbacks received
  // Callbacks followed by a new buffer within one refresh of the output.
  std::uint64_t answeredInTime = 0;
  std::uint64_t buffersCreated = 0;
};

class Display {
 public:
  // Connects to $WAYLAND_DISPLAY (else wayland-0) and learns the outputs
  // and their layout, which stay the desktop's from then on. Null, with
  // the reason in `whyNot`, when no compositor answers there; ends the
  // process (one line, exit 1) when the compositor has no output.
  static std::unique_ptr<Display> Connect(std::string* whyNot);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  int DesktopWidth() const;
  int DesktopHeight() const;
  // The desktop's picture at the desktop's size, into `into`. Call it
  // before Show; with Picture::None `into` is black and the caller draws
  // a picture of its own.
  Picture ReadDesktop(soft::Surface& into);

  Shell shell() const;
  // Covers every output, now and as they come, and sends input to
  // `handlers` from Dispatch and Present on. Waits (bounded) until each
  // surface shows black.
  void Show(const platform::ScreenWindowHandlers& handlers);
  // The cursor over the saver's surfaces: hidden (no cursor image) or
  // left as the compositor draws it.
  void HideCursor(bool hidden);

  // The frame to draw on: the desktop's size; `replaced` tells that it is
  // new and black. It holds the last frame where FrameTracking does not
  // say otherwise; Present shows it.
  soft::Surface& FrameSurface(bool* replaced = nullptr);
  // What is known of that surface's pixels, kept for each of them.
  soft::DeviceTracking* FrameTracking();
  // Shows the frame, of which only `changed` differs from the last one,
  // on every surface the compositor is ready for (the others get it when
  // they are), then waits until the compositor asks for the next frame,
  // dispatching events meanwhile; at most about a second.
  void Present(const soft::Box& changed);
  // Handles the events that have arrived; does not block. Cheap enough to
  // call thousands of times a frame: the socket is read at most every
  // quarter of a millisecond.
  void Dispatch();

  Statistics statistics() const;

  // Test-only, for the frame dump (committed.cpp): whether every surface
  // has been given the newest frame and the compositor has called back
  // for it since; and the desktop as the surfaces' last committed buffers
  // hold it, each at its surface's place, black where no surface is.
  bool NewestFrameShown() const;
  soft::Surface CommittedPixels() const;

 private:
  explicit Display(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace linux_wayland
