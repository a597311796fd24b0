// Keys and buttons of Wayland input in the codes the saver's handlers take,
// the same as the X11 window gives: Windows virtual-key codes for the keys
// that have one (0 for the rest), Visual Basic's shift states (shift 1,
// ctrl 2, alt 4) and buttons (left 1, right 2, middle 4; 0 for the others).
#pragma once

#include <cstdint>

namespace linux_wayland {

// `keysym` is the key's symbol at the first level of its layout.
int VirtualKey(std::uint32_t keysym);
// Windows counts a modifier key's own press in the shift state; the
// compositor reports the modifiers from before the key.
int ShiftStateWith(std::uint32_t keysym, int shift);
// A Linux input button code (BTN_LEFT ...).
int VisualBasicButton(std::uint32_t button);
// The held buttons as a Visual Basic button mask.
int ButtonMask(bool left, bool right, bool middle);

}  // namespace linux_wayland
