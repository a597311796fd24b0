// Values of the settings file given for one run from outside the file
// (the Linux saver's command line): an override takes the place of what
// the file holds for its key; a fallback answers only where the file
// gives nothing for the key. Nothing here is ever written to the file.
#pragma once

#include <string>

namespace run_values {

void SetOverride(const std::string& section, const std::string& key,
                 std::string text);
void SetFallback(const std::string& section, const std::string& key,
                 std::string text);
// Forgets all of them (for tests).
void Clear();

}  // namespace run_values
