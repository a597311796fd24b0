// Key, shift and button codes (see keys.h).
#include "platform/linux/wayland/keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace linux_wayland {

int VirtualKey(std::uint32_t key) {
  if (key >= XKB_KEY_a && key <= XKB_KEY_z) return int('A' + (key - XKB_KEY_a));
  if (key >= XKB_KEY_A && key <= XKB_KEY_Z) return int('A' + (key - XKB_KEY_A));
  if (key >= XKB_KEY_0 && key <= XKB_KEY_9) return int('0' + (key - XKB_KEY_0));
  if (key >= XKB_KEY_F1 && key <= XKB_KEY_F24)
    return int(0x70 + (key - XKB_KEY_F1));
  if (key >= XKB_KEY_KP_0 && key <= XKB_KEY_KP_9)
    return int(0x60 + (key - XKB_KEY_KP_0));
  switch (key) {
    case XKB_KEY_BackSpace: return 0x08;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return 0x09;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return 0x0D;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R: return 0x10;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R: return 0x11;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R: return 0x12;
    case XKB_KEY_Pause: return 0x13;
    case XKB_KEY_Caps_Lock: return 0x14;
    case XKB_KEY_Escape: return 0x1B;
    case XKB_KEY_space: return 0x20;
    case XKB_KEY_Prior:
    case XKB_KEY_KP_Prior: return 0x21;
    case XKB_KEY_Next:
    case XKB_KEY_KP_Next: return 0x22;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return 0x23;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return 0x24;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return 0x25;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return 0x26;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return 0x27;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return 0x28;
    case XKB_KEY_KP_Begin: return 0x0C;
    case XKB_KEY_Print: return 0x2C;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert: return 0x2D;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return 0x2E;
    case XKB_KEY_Super_L: return 0x5B;
    case XKB_KEY_Super_R: return 0x5C;
    case XKB_KEY_Menu: return 0x5D;
    case XKB_KEY_KP_Multiply: return 0x6A;
    case XKB_KEY_KP_Add: return 0x6B;
    case XKB_KEY_KP_Separator: return 0x6C;
    case XKB_KEY_KP_Subtract: return 0x6D;
    case XKB_KEY_KP_Decimal: return 0x6E;
    case XKB_KEY_KP_Divide: return 0x6F;
    case XKB_KEY_Num_Lock: return 0x90;
    case XKB_KEY_Scroll_Lock: return 0x91;
    default: return 0;
  }
}

int ShiftStateWith(std::uint32_t key, int shift) {
  if (key == XKB_KEY_Shift_L || key == XKB_KEY_Shift_R) shift |= 1;
  if (key == XKB_KEY_Control_L || key == XKB_KEY_Control_R) shift |= 2;
  if (key == XKB_KEY_Alt_L || key == XKB_KEY_Alt_R || key == XKB_KEY_Meta_L ||
      key == XKB_KEY_Meta_R)
    shift |= 4;
  return shift;
}

int VisualBasicButton(std::uint32_t button) {
  switch (button) {
    case BTN_LEFT: return 1;
    case BTN_RIGHT: return 2;
    case BTN_MIDDLE: return 4;
    default: return 0;
  }
}

int ButtonMask(bool left, bool right, bool middle) {
  return (left ? 1 : 0) | (right ? 2 : 0) | (middle ? 4 : 0);
}

}  // namespace linux_wayland
