// The Wayland entry of the Linux platform's table of display backends
// (display_backend.h): the saver's window over the Wayland client of this
// folder (wayland_display.h).
#pragma once

#include <memory>

#include "platform/linux/display_backend.h"

namespace linux_wayland {

class Display;  // wayland_display.h

// Whether a Wayland compositor takes a connection where GTK would look
// for one: $WAYLAND_DISPLAY, else wayland-0 in $XDG_RUNTIME_DIR. Opens
// nothing that stays open.
bool CompositorAnswers();
// The backend; ends the program with one line when the compositor is
// gone by now or has no output.
std::unique_ptr<linux_display::Backend> MakeBackend();
// Test-only (the frame dump): the Wayland client behind `backend`, or null
// when `backend` is another system's.
Display* ClientOf(linux_display::Backend& backend);

}  // namespace linux_wayland
