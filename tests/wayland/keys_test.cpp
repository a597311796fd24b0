// Wayland's keys and buttons in the codes the X11 window gives the
// handlers: Windows virtual keys, Visual Basic shift states and buttons.
#include "platform/linux/wayland/keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

using namespace linux_wayland;

struct KeyCase {
  std::uint32_t symbol;
  int virtualKey;
  int shiftAdded;  // what the key's own press adds to the shift state
};

class KeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, GivesTheWindowsCode) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(VirtualKey(c.symbol), c.virtualKey) << std::hex << c.symbol;
  EXPECT_EQ(ShiftStateWith(c.symbol, 0), c.shiftAdded) << std::hex << c.symbol;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(
        KeyCase{XKB_KEY_a, 'A', 0}, KeyCase{XKB_KEY_Z, 'Z', 0},
        KeyCase{XKB_KEY_x, 'X', 0}, KeyCase{XKB_KEY_7, '7', 0},
        KeyCase{XKB_KEY_F1, 0x70, 0}, KeyCase{XKB_KEY_F24, 0x87, 0},
        KeyCase{XKB_KEY_KP_3, 0x63, 0}, KeyCase{XKB_KEY_Escape, 0x1B, 0},
        KeyCase{XKB_KEY_Return, 0x0D, 0}, KeyCase{XKB_KEY_space, 0x20, 0},
        KeyCase{XKB_KEY_Shift_L, 0x10, 1}, KeyCase{XKB_KEY_Control_R, 0x11, 2},
        KeyCase{XKB_KEY_Alt_L, 0x12, 4}, KeyCase{XKB_KEY_Super_L, 0x5B, 0},
        KeyCase{XKB_KEY_KP_Delete, 0x2E, 0},
        // No Windows key: still a key press, code 0.
        KeyCase{XKB_KEY_Hiragana, 0, 0}, KeyCase{XKB_KEY_NoSymbol, 0, 0}));

TEST(ShiftTest, KeepsTheModifiersAlreadyHeld) {
  EXPECT_EQ(ShiftStateWith(XKB_KEY_a, 1 | 4), 1 | 4);
  EXPECT_EQ(ShiftStateWith(XKB_KEY_Shift_R, 2), 1 | 2);
}

TEST(ButtonTest, GivesVisualBasicButtons) {
  EXPECT_EQ(VisualBasicButton(BTN_LEFT), 1);
  EXPECT_EQ(VisualBasicButton(BTN_RIGHT), 2);
  EXPECT_EQ(VisualBasicButton(BTN_MIDDLE), 4);
  // A side button has no code on Windows' mouse-down: 0, still a press.
  EXPECT_EQ(VisualBasicButton(BTN_SIDE), 0);
  EXPECT_EQ(ButtonMask(true, false, true), 1 | 4);
  EXPECT_EQ(ButtonMask(false, true, false), 2);
}

}  // namespace
