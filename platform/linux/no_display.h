// The end of the program when it has no display to show anything on.
#pragma once

namespace linux_x11 {

// Prints one line on stderr that names the display which could not be
// opened (or says that DISPLAY is not set), followed by `unshown`, the
// message that cannot be shown, when there is one; then ends the process
// with code 1.
[[noreturn]] void EndWithoutDisplay(const char* unshown = nullptr);

}  // namespace linux_x11
