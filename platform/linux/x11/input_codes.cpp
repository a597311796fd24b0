// X11's input as Windows and Visual Basic report it to the saver's
// handlers: key codes are Windows virtual-key codes for the keys that have
// one (0 for the rest); shift states and buttons are Visual Basic's (shift
// 1, ctrl 2, alt 4; left 1, right 2, middle 4).
#include "platform/linux/x11/input_codes.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstdint>

#include "platform/linux/virtual_keys.h"

namespace linux_x11 {

int ShiftState(unsigned state) {
  int shift = 0;
  if (state & ShiftMask) shift |= 1;
  if (state & ControlMask) shift |= 2;
  if (state & Mod1Mask) shift |= 4;
  return shift;
}

int ButtonState(unsigned state) {
  int buttons = 0;
  if (state & Button1Mask) buttons |= 1;
  if (state & Button3Mask) buttons |= 2;
  if (state & Button2Mask) buttons |= 4;
  return buttons;
}

int VirtualKey(KeySym key) {
  return linux_keys::VirtualKey(std::uint32_t(key));
}

// Windows reports a modifier key's own press in the shift state; X gives
// the state from before the event.
int ShiftStateWith(KeySym key, unsigned state) {
  return ShiftState(state) | linux_keys::ModifierShift(std::uint32_t(key));
}

int VisualBasicButton(unsigned button) {
  switch (button) {
    case Button1: return 1;
    case Button2: return 4;
    case Button3: return 2;
    default: return 0;
  }
}

}  // namespace linux_x11
