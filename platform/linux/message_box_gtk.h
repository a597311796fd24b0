// GTK start-up shared by the settings dialog and the message box.
#pragma once

namespace platform {
namespace gtk {

// Initialises GTK once, on the X11 backend, with the program's look
// (grey dialog, Japanese font). False when no display can be opened.
bool EnsureGtk();

// Runs GTK's pending work until nothing is left, so that a hidden or
// destroyed window is gone from the screen.
void Flush();

}  // namespace gtk
}  // namespace platform
