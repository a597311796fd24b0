// The profile table on Linux: each case gets a fresh directory of its own
// as $XDG_CONFIG_HOME.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/profile/profile_fixture.h"

namespace profile_fixture {
namespace {

std::string caseDirectory;
std::optional<std::string> savedConfigHome;

}  // namespace

std::string BeginCase() {
  char name[] = "/tmp/gyrosav-profile-XXXXXX";
  if (mkdtemp(name) == nullptr) return {};
  caseDirectory = name;
  if (const char* old = getenv("XDG_CONFIG_HOME")) savedConfigHome = old;
  setenv("XDG_CONFIG_HOME", caseDirectory.c_str(), 1);
  return caseDirectory + "/" + kFileName;
}

void EndCase() {
  if (savedConfigHome) {
    setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  savedConfigHome.reset();
  std::error_code ignored;
  if (!caseDirectory.empty())
    std::filesystem::remove_all(caseDirectory, ignored);
  caseDirectory.clear();
}

bool UnderWine() { return false; }

}  // namespace profile_fixture
