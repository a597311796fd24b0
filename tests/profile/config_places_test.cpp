// Where the settings file is looked for on Linux, from the environment
// alone: the user's file, the system's files in order, and the prefix a
// program's own path gives.
#include "platform/portable/config_places.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using config_places::Environment;
using Files = std::vector<std::string>;

struct UserCase {
  const char* says;
  Environment environment;
  std::string file;
};

// The environments are written out here, so the variables of the machine that runs the test play
// no part.
TEST(ConfigPlacesTest, TheUsersFileIsInAnAbsoluteConfigHomeElseDotConfig) {
  // clang-format off
  const UserCase cases[] = {
    {"an absolute XDG_CONFIG_HOME holds it",
     {"/x/config", "/home/u", "", ""}, "/x/config/gyrosav.ini"},
    {"its trailing slashes do not matter",
     {"/x/config//", "/home/u", "", ""}, "/x/config/gyrosav.ini"},
    {"an unset one gives ~/.config",
     {"", "/home/u", "", ""}, "/home/u/.config/gyrosav.ini"},
    {"a relative one is ignored, as XDG asks",
     {"config", "/home/u", "", ""}, "/home/u/.config/gyrosav.ini"},
    {"a home of / gives /.config",
     {"", "/", "", ""}, "/.config/gyrosav.ini"},
    {"without a home or a config home there is no user's file",
     {"", "", "", ""}, ""},
  };
  // clang-format on
  for (const UserCase& c : cases)
    EXPECT_EQ(config_places::UserFile(c.environment, "gyrosav.ini"), c.file)
        << c.says;
}

// `files` is the whole list: a missing, extra or misplaced path fails the case.
struct SystemCase {
  const char* says;
  std::string configDirs;
  std::string prefix;
  Files files;
};

// The prefix /usr adds /etc/xdg rather than /usr/etc/xdg, and a path already listed is left out:
// with the list unset one file remains, after "/a" it is the second. "/a:/b:/a" with /usr/local
// gives /a and /b, skips the repeat and ends with /usr/local/etc/xdg.
TEST(ConfigPlacesTest, TheSystemsFilesFollowConfigDirsThenThePrefix) {
  // clang-format off
  const SystemCase cases[] = {
    {"unset: /etc/xdg", "", "", {"/etc/xdg/gyrosav.ini"}},
    {"each absolute directory, in order", "/a:/b/c",  "",
     {"/a/gyrosav.ini", "/b/c/gyrosav.ini"}},
    {"relative and empty entries are ignored", "rel::/a/:", "",
     {"/a/gyrosav.ini"}},
    {"a list of only relative entries counts as unset", "rel:x", "",
     {"/etc/xdg/gyrosav.ini"}},
    {"the prefix's own etc/xdg comes last", "", "/opt/gyrosav",
     {"/etc/xdg/gyrosav.ini", "/opt/gyrosav/etc/xdg/gyrosav.ini"}},
    {"the prefix /usr has its etc in /etc, not looked at twice", "", "/usr",
     {"/etc/xdg/gyrosav.ini"}},
    {"a directory named twice is looked at once", "/a:/b:/a",
     "/usr/local", {"/a/gyrosav.ini", "/b/gyrosav.ini",
                    "/usr/local/etc/xdg/gyrosav.ini"}},
    {"the prefix after a list without /etc/xdg", "/a", "/usr",
     {"/a/gyrosav.ini", "/etc/xdg/gyrosav.ini"}},
  };
  // clang-format on
  for (const SystemCase& c : cases) {
    // The fields are config home, home, config dirs and prefix; the home is set to show that it
    // adds nothing to the system's list.
    const Environment environment = {"", "/home/u", c.configDirs, c.prefix};
    EXPECT_EQ(config_places::SystemFiles(environment, "gyrosav.ini"), c.files)
        << c.says;
  }
}

// The program's directory must be named exactly bin and the path must be absolute: /usr/binary and
// bin/gyrosav give no prefix. A program in /bin has the prefix /, not an empty one.
TEST(ConfigPlacesTest, APrefixIsWhatHoldsTheProgramsBinDirectory) {
  // clang-format off
  const struct {
    const char* executable;
    const char* prefix;
  } cases[] = {
    {"/usr/bin/gyrosav", "/usr"},
    {"/opt/gyrosav/bin/gyrosav", "/opt/gyrosav"},
    {"/bin/gyrosav", "/"},
    {"/work/build/linux/gyrosav", ""},        // a build tree
    {"/work/build/linux/tests/profile/profile_test", ""},
    {"/usr/libexec/xscreensaver/gyrosav", ""},  // resolved before it gets here
    {"/usr/binary/gyrosav", ""},
    {"gyrosav", ""},
    {"bin/gyrosav", ""},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(config_places::PrefixOf(c.executable), c.prefix) << c.executable;
}

TEST(ConfigPlacesTest, TheCurrentPlacesAreThisProcesssOwn) {
  const char* names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
  std::string saved[2];
  // Tells an unset variable from one set to nothing, so that each goes back as it was.
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* value = getenv(names[i]);
    had[i] = value != nullptr;
    if (value) saved[i] = value;
  }
  setenv("XDG_CONFIG_HOME", "/s/config", 1);
  setenv("XDG_CONFIG_DIRS", "/q:/r", 1);
  // Taken while the test's values are set. The variables are put back right after, and the checks
  // below look at this snapshot.
  const Environment current = config_places::Current();
  for (int i = 0; i < 2; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
  EXPECT_EQ(current.configHome, "/s/config");
  EXPECT_EQ(current.configDirs, "/q:/r");
  // The prefix comes from the running program's path, so this holds as long as the test binary is
  // not placed in a directory named bin.
  EXPECT_EQ(current.prefix, "") << "a test program lives in no bin directory";
}

}  // namespace
