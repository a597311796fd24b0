// Where the profile table's settings file lives on each platform.
#pragma once

#include <string>

namespace profile_fixture {

// The name the program hands to the profile calls.
constexpr const char* kFileName = "gyrosav.ini";

// Prepares an empty place for the settings file (no file there) and
// returns the file's full path; EndCase clears it again.
std::string BeginCase();
void EndCase();

// True where every write ends its lines with CR LF (Windows); elsewhere a
// write keeps the line break that the file already uses.
bool WritesCrLfAlways();

}  // namespace profile_fixture
