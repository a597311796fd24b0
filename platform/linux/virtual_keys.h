// The Windows virtual-key codes of key symbols, the same on every Linux
// display system: X11's key symbols and xkbcommon's are the same numbers.
#pragma once

#include <cstdint>

namespace linux_keys {

// The key's code, 0 for a key that has none on Windows.
int VirtualKey(std::uint32_t keysym);
// What a modifier key's own press adds to the shift state (shift 1, ctrl
// 2, alt 4): Windows counts it, X11 and Wayland report the state from
// before the key.
int ModifierShift(std::uint32_t keysym);

}  // namespace linux_keys
