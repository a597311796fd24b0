// The Wayland client's faults as the rest of the Linux platform sees them.
#pragma once

#include <string>

namespace linux_wayland {

// One line "gyrosav: <what>" on stderr, exit code 1.
[[noreturn]] void Fail(const std::string& what);
// libwayland's own messages are left unsaid: the program says one line of
// its own for every fault.
void QuietLibraryLog();

}  // namespace linux_wayland
