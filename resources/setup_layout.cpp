/*
 * Holds the settings dialog as constant data and works out keyboard focus movement from it. The
 * table rows must stand in the order of the SetupControl enumerators, because those serve both as
 * row indices and as the parent links inside the rows. NextInFocusOrder searches the same table,
 * so focus follows the tabIndex column and not the order of the rows.
 */
#include "resources/setup_layout.h"

namespace {
constexpr ControlKind G = ControlKind::GroupBox;
constexpr ControlKind V = ControlKind::ValueLabel;
constexpr ControlKind C = ControlKind::CaptionLabel;
constexpr ControlKind S = ControlKind::Slider;
constexpr ControlKind B = ControlKind::PushButton;
constexpr ControlKind R = ControlKind::CreditLabel;
constexpr int W = -1;  // placed on the window itself
}  // namespace

// clang-format off
const ControlLayout kSetupControls[kSetupControlCount] = {
  // name        kind parent  caption              left  top  width height  min max large init  tab
  {"Frame1",    G, W,      "最大表示サイズ",       120,   75, 2655, 1065,  0,   0, 0,  0,  -1},
  {"lblMAX",    V, Frame1, "",                    240,  600,  615,  375,  0,   0, 0,  0,  -1},
  {"Label8",    C, Frame1, "小さい",               960,  300,  735,  240,  0,   0, 0,  0,  -1},
  {"Label1",    C, Frame1, "大きい",              1920,  300,  615,  240,  0,   0, 0,  0,  -1},
  {"hsbMAX",    S, Frame1, "",                    960,  600, 1455,  375,  1, 100, 5, 90,   2},
  {"Frame2",    G, W,      "最少表示サイズ",       120, 1275, 2655, 1065,  0,   0, 0,  0,  -1},
  {"lblMIN",    V, Frame2, "",                    240,  600,  615,  375,  0,   0, 0,  0,  -1},
  {"Label5",    C, Frame2, "小さい",               960,  300,  735,  255,  0,   0, 0,  0,  -1},
  {"Label6",    C, Frame2, "大きい",              1920,  300,  615,  255,  0,   0, 0,  0,  -1},
  {"hsbMIN",    S, Frame2, "",                    960,  600, 1455,  375,  1, 100, 5, 10,   3},
  {"Frame3",    G, W,      "表示スピード",        2880,   75, 2655, 1065,  0,   0, 0,  0,  -1},
  {"lblSPEED",  V, Frame3, "",                    240,  600,  615,  375,  0,   0, 0,  0,  -1},
  {"Label3",    C, Frame3, "遅い",                 960,  300,  495,  255,  0,   0, 0,  0,  -1},
  {"Label4",    C, Frame3, "速い",                2040,  300,  495,  255,  0,   0, 0,  0,  -1},
  {"hsbSPEED",  S, Frame3, "",                    960,  600, 1455,  375,  1,  50, 5,  1,   4},
  {"Frame4",    G, W,      "奥行き",              2880, 1275, 2655, 1065,  0,   0, 0,  0,  -1},
  {"lbl3D",     V, Frame4, "",                    240,  525,  615,  375,  0,   0, 0,  0,  -1},
  {"Label15",   C, Frame4, "平面",                 960,  225,  495,  255,  0,   0, 0,  0,  -1},
  {"Label9",    C, Frame4, "立体",                2040,  225,  495,  255,  0,   0, 0,  0,  -1},
  {"hsb3D",     S, Frame4, "",                    960,  525, 1455,  390,  1,  10, 1,  1,   5},
  {"cmdOK",     B, W,      "OK",                 3240, 2475, 1095,  465,  0,   0, 0,  0,   0},
  {"cmdCANSEL", B, W,      "ｷｬﾝｾﾙ",              4440, 2475, 1095,  465,  0,   0, 0,  0,   1},
  {"Label2",    R, W,      "© 2026 gyrosav 開発チーム", 120, 2700, 3015, 240, 0, 0, 0, 0, -1},
};
// clang-format on

int NextInFocusOrder(int control, bool backwards) {
  // The wrap-around below relies on the tab indices having no gap and no duplicate. The table
  // gives 0 and 1 to the buttons and 2 to 5 to the sliders, so count is 6.
  int count = 0;  // controls that take the focus: tab indices 0 to count-1
  for (const ControlLayout& layout : kSetupControls) {
    if (layout.tabIndex >= 0) ++count;
  }
  // The range test has to come first, so that an index such as -1 is not used on the table. Labels
  // and group boxes then fail on their tabIndex of -1.
  const bool inOrder = control >= 0 && control < kSetupControlCount &&
                       kSetupControls[control].tabIndex >= 0;
  int tab;
  if (!inOrder) {
    tab = backwards ? count - 1 : 0;
  } else {
    // Going back adds count - 1 instead of subtracting 1, which keeps the dividend from turning
    // negative. With six controls, Shift+Tab from cmdOK gives (0 + 5) % 6 = 5, which is hsb3D, and
    // Tab from there gives (5 + 1) % 6 = 0 again.
    tab = (kSetupControls[control].tabIndex + (backwards ? count - 1 : 1)) %
          count;
  }
  for (int i = 0; i < kSetupControlCount; ++i) {
    if (kSetupControls[i].tabIndex == tab) return i;
  }
  // Reached only when no row carries the wanted index, as a gap in the tabIndex column would
  // cause.
  return kInitialFocus;
}

// clang-format off
const FormLayout kSetupForm = {
    "Whirlpane", 1725, 2490, 5610, 3015, 192, 192, 192,
    "ＭＳ Ｐゴシック", 9.75, 128,
};
// clang-format on
