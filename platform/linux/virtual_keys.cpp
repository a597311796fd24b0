// Key symbols (X11's and xkbcommon's are the same numbers) as Windows
// virtual-key codes, for the X11 window and the Wayland surfaces alike.
#include "platform/linux/virtual_keys.h"

#include <X11/keysym.h>

namespace linux_keys {

// Runs of consecutive key symbols are mapped by their offset, the rest one by one in a switch, and
// a symbol found in neither gives 0. Letters of either case give the capital's code, so XK_c and
// XK_C both return 0x43. Left and right shift, control and alt share one code per pair.
// ModifierShift tests those same modifier symbols and returns a state bit in place of a code;
// neither function keeps any state.
int VirtualKey(std::uint32_t key) {
  if (key >= XK_a && key <= XK_z) return int('A' + (key - XK_a));
  if (key >= XK_A && key <= XK_Z) return int('A' + (key - XK_A));
  if (key >= XK_0 && key <= XK_9) return int('0' + (key - XK_0));
  if (key >= XK_F1 && key <= XK_F24) return int(0x70 + (key - XK_F1));
  // Keypad digits have codes of their own: XK_KP_7 gives 0x67, XK_7 gives 0x37. Without Num Lock
  // the same key sends XK_KP_Home, which the switch maps to 0x24.
  if (key >= XK_KP_0 && key <= XK_KP_9) return int(0x60 + (key - XK_KP_0));
  switch (key) {
    case XK_BackSpace: return 0x08;
    case XK_Tab:
    // Shift+Tab usually arrives as this symbol instead of XK_Tab.
    case XK_ISO_Left_Tab: return 0x09;
    case XK_Return:
    case XK_KP_Enter: return 0x0D;
    case XK_Shift_L:
    case XK_Shift_R: return 0x10;
    case XK_Control_L:
    case XK_Control_R: return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return 0x12;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior:
    case XK_KP_Prior: return 0x21;
    case XK_Next:
    case XK_KP_Next: return 0x22;
    case XK_End:
    case XK_KP_End: return 0x23;
    case XK_Home:
    case XK_KP_Home: return 0x24;
    case XK_Left:
    case XK_KP_Left: return 0x25;
    case XK_Up:
    case XK_KP_Up: return 0x26;
    case XK_Right:
    case XK_KP_Right: return 0x27;
    case XK_Down:
    case XK_KP_Down: return 0x28;
    case XK_KP_Begin: return 0x0C;
    case XK_Print: return 0x2C;
    case XK_Insert:
    case XK_KP_Insert: return 0x2D;
    case XK_Delete:
    case XK_KP_Delete: return 0x2E;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Separator: return 0x6C;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    default: return 0;
  }
}

int ModifierShift(std::uint32_t key) {
  if (key == XK_Shift_L || key == XK_Shift_R) return 1;
  if (key == XK_Control_L || key == XK_Control_R) return 2;
  // Meta counts as alt here just as in VirtualKey; keep the two lists in step.
  if (key == XK_Alt_L || key == XK_Alt_R || key == XK_Meta_L ||
      key == XK_Meta_R)
    return 4;
  return 0;
}

}  // namespace linux_keys
