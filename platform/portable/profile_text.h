// The settings (profile) file as text: what GetPrivateProfileStringA and
// WritePrivateProfileStringA do to a file, without touching any file.
//
// Used by the Linux file profile (platform/portable/profile_file.cpp) and by
// the headless test platform, which keeps the file in memory. Reads are the
// real call's as observed under Wine; a write changes one line or adds one
// place and keeps every other byte, as Windows does; see profile_text.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace profile_text {

// As GetPrivateProfileStringA on a file whose whole content is `fileText`:
// copies the value (or `defaultText`) cut to size-1 characters plus a NUL
// into buffer and returns the number of characters copied without the NUL.
int Read(const std::string& fileText, const char* section, const char* key,
         const char* defaultText, char* buffer, std::uint32_t size);

// The file's new content after WritePrivateProfileStringA(section, key,
// value): creates the section or the key if missing, or replaces the
// first matching key's value in place, keeping every other line.
std::string Write(const std::string& fileText, const char* section,
                  const char* key, const char* value);

}  // namespace profile_text
