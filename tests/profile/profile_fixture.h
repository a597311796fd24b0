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

// True where the calls are Windows' own, run under Wine: a write that
// changes the file there rewrites all of it tidily, with CR LF line breaks.
// Elsewhere a write keeps every line it does not change.
bool UnderWine();

}  // namespace profile_fixture
