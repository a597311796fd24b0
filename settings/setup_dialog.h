// frmSetup, the settings dialog: four sliders with a value label each, the
// largest and smallest display sizes coupled so that the smallest never
// exceeds the largest. Enter or OK stores the four labels exactly as
// shown; every way out ends the process.
#pragma once

#include <string>

#include "platform/platform.h"

namespace frmSetup {

// Loads the dialog; its load handler reads the settings and fills it.
void Load();
// Shows it modally; returns only when the user closed it by its close box.
void Show();

// What the dialog shows, for the handlers and for tests.
int SliderValue(int control);
const std::string& Caption(int control);

}  // namespace frmSetup
