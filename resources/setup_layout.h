// The layout of the settings dialog frmSetup, as data: every platform's
// dialog is built from this table. Positions and sizes are in twips
// (15 twips make one pixel at 96 dots per inch); a control inside a group
// box is placed relative to the group box's top-left corner.
#pragma once

enum class ControlKind {
  GroupBox,
  ValueLabel,    // right-aligned, transparent, empty until loaded
  CaptionLabel,  // transparent
  Slider,        // horizontal scroll bar, small change 1
  PushButton,
  CreditLabel,  // in the credit font below
};

struct ControlLayout {
  const char* name;
  ControlKind kind;
  int parent;  // index of the enclosing group box, or -1 for the window
  const char* caption;  // UTF-8
  int left, top, width, height;
  // Sliders only.
  int minimum, maximum, largeChange, initialValue;
  // Place in the focus order, or -1 for controls that take no focus.
  int tabIndex;
};

// Indices into kSetupControls, a frame's controls to a line.
// clang-format off
enum SetupControl : int {
  Frame1, lblMAX, Label8, Label1, hsbMAX,
  Frame2, lblMIN, Label5, Label6, hsbMIN,
  Frame3, lblSPEED, Label3, Label4, hsbSPEED,
  Frame4, lbl3D, Label15, Label9, hsb3D,
  cmdOK, cmdCANSEL, Label2,
  kSetupControlCount
};
// clang-format on

extern const ControlLayout kSetupControls[kSetupControlCount];

struct FormLayout {
  const char* caption;
  int left, top;  // of the client area, from the screen's top-left corner
  int clientWidth, clientHeight;
  unsigned char backgroundRed, backgroundGreen, backgroundBlue;
  // The font of the credit label Label2.
  const char* creditFontName;  // UTF-8
  double creditFontPoints;
  int creditFontCharset;
};

extern const FormLayout kSetupForm;

// The control that has the focus when the dialog opens.
constexpr int kInitialFocus = cmdOK;

// The control that Tab (or Shift+Tab, `backwards`) moves the focus to from
// `control`, in the table's focus order, wrapping at both ends; from a
// control outside the order, the first (or last) one.
int NextInFocusOrder(int control, bool backwards);
