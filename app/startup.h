// StartUp: the whole program. Refuses to run beside another instance,
// then chooses by the argument text: the settings dialog, the saver, or a
// quiet end.
#pragma once

#include <string>

enum class Mode { None, Configuration, Saver };

// Whole-text, case-sensitive match against the switch table.
Mode ModeOf(const std::string& argumentText);

// Returns only when the argument text selects no mode.
void StartUp();
