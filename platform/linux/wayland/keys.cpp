// Key, shift and button codes (see keys.h).
#include "platform/linux/wayland/keys.h"

#include <linux/input-event-codes.h>

#include "platform/linux/virtual_keys.h"

namespace linux_wayland {

// Translates key symbols through linux_keys and Linux button codes through a switch into the
// handlers' numbers.
int VirtualKey(std::uint32_t key) { return linux_keys::VirtualKey(key); }

int ShiftStateWith(std::uint32_t key, int shift) {
  // A bit already set stays set: 2 | 1 gives 3, and 3 | 1 is still 3.
  return shift | linux_keys::ModifierShift(key);
}

int VisualBasicButton(std::uint32_t button) {
  switch (button) {
    case BTN_LEFT: return 1;
    case BTN_RIGHT: return 2;
    case BTN_MIDDLE: return 4;
    default: return 0;
  }
}

// Left and middle held give 5.
int ButtonMask(bool left, bool right, bool middle) {
  return (left ? 1 : 0) | (right ? 2 : 0) | (middle ? 4 : 0);
}

}  // namespace linux_wayland
