// The profile table on Linux: each case gets a fresh directory of its own
// as $XDG_CONFIG_HOME, and an empty one as $XDG_CONFIG_DIRS, so that a
// system's settings file (an installed package's) never answers for the
// missing file.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/profile/profile_fixture.h"

namespace profile_fixture {
namespace {

std::string caseDirectory;
std::optional<std::string> savedConfigHome, savedConfigDirs;

void Restore(const char* name, std::optional<std::string>* saved) {
  if (*saved) {
    setenv(name, (*saved)->c_str(), 1);
  } else {
    unsetenv(name);
  }
  saved->reset();
}

}  // namespace

std::string BeginCase() {
  char name[] = "/tmp/gyrosav-profile-XXXXXX";
  if (mkdtemp(name) == nullptr) return {};
  caseDirectory = name;
  if (const char* old = getenv("XDG_CONFIG_HOME")) savedConfigHome = old;
  if (const char* old = getenv("XDG_CONFIG_DIRS")) savedConfigDirs = old;
  setenv("XDG_CONFIG_HOME", caseDirectory.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (caseDirectory + "/system").c_str(), 1);
  return caseDirectory + "/" + kFileName;
}

void EndCase() {
  Restore("XDG_CONFIG_HOME", &savedConfigHome);
  Restore("XDG_CONFIG_DIRS", &savedConfigDirs);
  std::error_code ignored;
  if (!caseDirectory.empty())
    std::filesystem::remove_all(caseDirectory, ignored);
  caseDirectory.clear();
}

bool UnderWine() { return false; }

}  // namespace profile_fixture
