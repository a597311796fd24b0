// Who owns the window, the input and the pace: the one place where the
// Linux platform tells "gyrosav /s" (our own full-screen window, ended by
// input, free-running) from module mode (a window of a screen-saver
// daemon, of a locker, the root or a given one; ended by a signal or by
// the window going away; paced by --delay and the display; restarted at the new
// size when the window is resized).
//
// The saver's code above the platform does not know the difference: in
// module mode the argument text reads as the saver switch, the instance
// claim is not taken, the desktop is the host window, and the settings
// keys given on the command line take the settings file's place.
//
// Lacks: after a restart at a new size, --root without a daemon reads the
// root again, which by then shows the saver's own last frame.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/linux/module_options.h"
#include "platform/linux/x11/paced_presenter.h"
#include "platform/soft/soft_gdi.h"

namespace linux_host {

// The program's words as main received them, its name first; kept for the
// module options, the argument text and the restart at a new size.
void KeepCommandLine(int count, char** words);
// The program's own arguments, without its name.
std::vector<std::string> CommandLineArguments();

// The options of module mode, or null when the program runs by its own
// switch table. Decided once, from the command line and the environment;
// --help, --version and a faulty command line end the process here (exit
// codes 0, 0 and 2).
const linux_module::ModuleOptions* Module();
inline bool Hosted() { return Module() != nullptr; }

// Module mode only. The size of what the saver takes for the desktop, the
// host window, and its picture at that size (module_picture.h).
int DesktopWidth();
int DesktopHeight();
void ReadDesktop(soft::Surface& into);

// Module mode only. The host window (the root for --root), watched for
// size changes, exposures and destruction but never for input; its size,
// visual and
// depth on arrival. A window that does not exist, or that takes no frames
// (InputOnly, a visual other than TrueColor), ends the process with a
// message.
Window AdoptHostWindow(int* width, int* height, Visual** visual, int* depth);
// An event on the host window, from the platform's pump.
void HandleHostEvent(const XEvent& event);
// The one line that module mode says when it ends fatally: what was thrown
// (asked inside a handler or the terminate handler), else the faults the
// program does not test for (a setting that is no number, a size it cannot
// lay out).
const char* FatalErrorText();
// From every pump: ends the process when a signal asked for it.
void CheckForEnd();
// After each presented frame: waits until `frames` says the next is due
// (handling events and signals meanwhile), and waits while the window is
// unmapped; restarts the program when the window has changed size.
void AfterPresent(linux_x11::PacedPresenter& frames);

}  // namespace linux_host
