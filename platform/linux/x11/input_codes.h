// X11's key, button and modifier values as Windows and Visual Basic report
// them to the saver's handlers (see input_codes.cpp).
#pragma once

#include <X11/X.h>

namespace linux_x11 {

// Shift 1, ctrl 2, alt 4, from an event's state.
int ShiftState(unsigned state);
// The buttons held: left 1, right 2, middle 4.
int ButtonState(unsigned state);
// The Windows virtual-key code of a key, 0 for a key without one.
int VirtualKey(KeySym key);
// The shift state with a modifier key's own press in it, as Windows gives
// it (X gives the state from before the event).
int ShiftStateWith(KeySym key, unsigned state);
// A button as Visual Basic numbers it; 0 for the wheel and the rest.
int VisualBasicButton(unsigned button);

}  // namespace linux_x11
