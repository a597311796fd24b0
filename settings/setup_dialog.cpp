/*
 * Keeps the settings dialog's state in two arrays, values and captions, indexed by control, and
 * passes program changes on to the platform's dialog. User events and SetValue both end in Change,
 * which rewrites the slider's label and, for the two sizes, may move the other slider. Load fills
 * the arrays and hands over the handlers, so it must come before Show.
 */
#include "settings/setup_dialog.h"

#include "resources/setup_layout.h"
#include "saver/numbers.h"
#include "settings/conversions.h"
#include "settings/saver_settings.h"

namespace frmSetup {
namespace {

platform::Hwnd dialog = nullptr;
int values[kSetupControlCount];
std::string captions[kSetupControlCount];

void SetCaption(int control, const std::string& text) {
  captions[control] = text;
  platform::SetControlCaption(dialog, control, text);
}

void Change(int control);

// A value the program sets raises the slider's change event at once, but
// only when it differs from the value the slider has.
void SetValue(int control, int value) {
  // This also ends the mutual calls of the two size sliders. With max 60, moving min to 70 sets
  // max to 70; max's own change then finds 70 > 70 false and stops.
  if (values[control] == value) return;
  values[control] = value;
  platform::SetSliderValue(dialog, control, value);
  Change(control);
}

void UpdateLabel(int slider, int label) {
  SetCaption(label, std::to_string(values[slider]));
}

void hsbMAX_Change() {
  UpdateLabel(hsbMAX, lblMAX);
  if (values[hsbMIN] > values[hsbMAX]) SetValue(hsbMIN, values[hsbMAX]);
}

void hsbMIN_Change() {
  UpdateLabel(hsbMIN, lblMIN);
  if (values[hsbMAX] < values[hsbMIN]) SetValue(hsbMAX, values[hsbMIN]);
}

void hsbSPEED_Change() { UpdateLabel(hsbSPEED, lblSPEED); }
void hsb3D_Change() { UpdateLabel(hsb3D, lbl3D); }

// Change, scroll and (for the two sizes) lost-focus share one action.
void Change(int control) {
  switch (control) {
    case hsbMAX: hsbMAX_Change(); break;
    case hsbMIN: hsbMIN_Change(); break;
    case hsbSPEED: hsbSPEED_Change(); break;
    case hsb3D: hsb3D_Change(); break;
    default: break;
  }
}

[[noreturn]] void SaveAndEnd() {
  // The labels are stored, not the slider values, so a fraction still shown in a label is kept.
  SaveSettings(captions[lblMAX].c_str(), captions[lblMIN].c_str(),
               captions[lblSPEED].c_str(), captions[lbl3D].c_str());
  platform::EndProcess();
}

void Form_Load() {
  LoadSettings();
  struct Row {
    int label;
    int slider;
    const char* field;
  };
  const Row rows[] = {
      {lblMAX, hsbMAX, saverSettings.max},
      {lblMIN, hsbMIN, saverSettings.min},
      {lblSPEED, hsbSPEED, saverSettings.speed},
      {lbl3D, hsb3D, saverSettings.threed},
  };
  for (const Row& row : rows) {
    // The label keeps this text only if its slider already has the converted value; otherwise the
    // change raised below overwrites it with the slider's whole number.
    SetCaption(row.label, NumberText(LeadingNumber(row.field)));
  }
  for (const Row& row : rows) {
    const ControlLayout& layout = kSetupControls[row.slider];
    const std::int32_t value = numbers::ToInt32(LeadingNumber(row.field));
    if (value < layout.minimum || value > layout.maximum) {
      platform::FatalError();
    }
    // The size coupling works here too. A stored max of 30 with a min of 50, both within the
    // sliders' ranges, ends with both at 50, because the min row comes later and raises max.
    SetValue(row.slider, value);
  }
}

// ---- What the user does --------------------------------------------------

void OnChange(int control, int value) {
  // The slider has already moved, so the value is only recorded, and Change runs even if it is the
  // same as before.
  values[control] = value;
  Change(control);
}

void OnScroll(int control, int value) {
  values[control] = value;
  Change(control);
}

void OnLostFocus(int control) {
  if (control == hsbMAX || control == hsbMIN) Change(control);
}

void OnKeyPress(int control, int charCode) {
  if (charCode != 13) return;
  switch (control) {
    case hsbMAX:
    case hsbMIN:
    case hsbSPEED:
    case hsb3D:
    case cmdOK: SaveAndEnd();
    case cmdCANSEL: platform::EndProcess();
    default: break;
  }
}

void OnClick(int control) {
  if (control == cmdOK) SaveAndEnd();
  if (control == cmdCANSEL) platform::EndProcess();
}

}  // namespace

void Load() {
  for (int i = 0; i < kSetupControlCount; ++i) {
    // Filled before the dialog loads, because Form_Load compares the stored settings with these
    // values to decide whether a slider has changed.
    values[i] = kSetupControls[i].initialValue;
    captions[i] = kSetupControls[i].caption;
  }
  dialog = platform::LoadSetupDialog(
      {Form_Load, OnChange, OnScroll, OnLostFocus, OnKeyPress, OnClick});
}

void Show() { platform::ShowModal(dialog); }

int SliderValue(int control) { return values[control]; }
const std::string& Caption(int control) { return captions[control]; }

}  // namespace frmSetup
