// The profile table on Windows (under Wine): the file is gyrosav.ini in the
// Windows directory, as for the program. A gyrosav.ini that stood there
// before the test program ran is put back when it ends.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/profile/profile_fixture.h"

// The one system call needed here, declared by hand to keep <windows.h>
// and its macros inside platform/win32.
extern "C" __attribute__((dllimport)) unsigned __stdcall GetWindowsDirectoryA(
    char* buffer, unsigned size);

namespace profile_fixture {
namespace {

std::filesystem::path SettingsPath() {
  char directory[260] = {};
  GetWindowsDirectoryA(directory, sizeof directory);
  return std::filesystem::path(directory) / kFileName;
}

class KeepUsersFile : public ::testing::Environment {
 public:
  void SetUp() override {
    std::ifstream in(SettingsPath(), std::ios::binary);
    if (in) saved_ = std::string(std::istreambuf_iterator<char>(in), {});
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(SettingsPath(), ignored);
    if (saved_) std::ofstream(SettingsPath(), std::ios::binary) << *saved_;
  }

 private:
  std::optional<std::string> saved_;
};

const auto* const keepUsersFile =
    ::testing::AddGlobalTestEnvironment(new KeepUsersFile);

}  // namespace

std::string BeginCase() {
  std::error_code ignored;
  std::filesystem::remove_all(SettingsPath(), ignored);
  return SettingsPath().string();
}

void EndCase() {
  std::error_code ignored;
  std::filesystem::remove_all(SettingsPath(), ignored);
}

bool UnderWine() { return true; }

}  // namespace profile_fixture
