// The Linux settings file beyond the shared table: where a bare name lives,
// the configuration directory, the system's file read where the user has
// none, the atomic replacement of the file, and what stands in its place
// when it is no regular file.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/portable/run_values.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that \r\n is compared as it stands. A missing file also gives "", so an empty
// result does not prove that the file exists.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file or creates it, but no directory: the parent has to exist. The temporary
// stream closes at the end of the statement, so the text is in the file before the caller goes on.
void Spit(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order. Since hidden files are listed too, a forgotten
  // temporary file shows in the comparison.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadMax(const char* fileName = "gyrosav.ini") {
  // Holds nine characters and the end mark. A missing key and an empty value both read as "", the
  // default passed here.
  char buffer[10];
  const int count = platform::GetPrivateProfileStringA("screen", "max", "",
                                                       buffer, 10, fileName);
  return std::string(buffer, static_cast<std::size_t>(count));
}

// Gives 1 when the value stands in the file afterwards, changed or not, and 0 when the write
// failed.
int WriteMax(const char* value, const char* fileName = "gyrosav.ini") {
  return platform::WritePrivateProfileStringA("screen", "max", value, fileName);
}

// How a call run in a child process ended.
struct Outcome {
  // kHung is the starting value so that an Outcome nobody filled in, as when the pipe fails, does
  // not equal a Returned one.
  enum class End { kReturned, kKilled, kHung } end = End::kHung;
  int result = 0;  // what the call returned (0 to 127)
  int signal = 0;  // the signal that ended the child
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  switch (outcome.end) {
    case Outcome::End::kReturned: return out << "returned " << outcome.result;
    case Outcome::End::kKilled:
      return out << "killed by signal " << outcome.signal;
    case Outcome::End::kHung: return out << "still running after 30 s";
  }
  return out;
}

// Runs `call` in a child process, so that a call that blocks for ever or
// is killed fails the test instead of hanging or ending it.
Outcome InChild(const std::function<int()>& call) {
  // Nothing is written to the pipe; it serves to notice the child's end. fork copies the process,
  // so limits, signal dispositions and user ids that `call` changes stay with the child.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const int result = call();
    // _exit leaves out the exit handlers and the flushing of buffers copied from the parent, which
    // would otherwise run or print twice. The mask keeps the result in 0 to 127.
    _exit(result & 0x7F);
  }
  // While the parent holds a writing end the pipe cannot report its end, and a call that returned
  // would still take the full 30 s.
  close(pipeEnds[1]);
  // The child's end closes when it ends, however it ends.
  pollfd ended = {pipeEnds[0], POLLIN, 0};
  // The closed pipe wakes poll with a hang-up, which is reported without being asked for.
  const bool done = poll(&ended, 1, 30000) == 1;
  close(pipeEnds[0]);
  // The kill comes before waitpid, which would otherwise wait for the hung child for ever.
  if (!done) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  Outcome outcome;
  // Our own SIGKILL is not reported as the child's: a timeout stays kHung.
  if (!done) return outcome;
  if (WIFEXITED(status)) {
    outcome.end = Outcome::End::kReturned;
    outcome.result = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.end = Outcome::End::kKilled;
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

bool operator==(const Outcome& a, const Outcome& b) {
  return a.end == b.end && a.result == b.result && a.signal == b.signal;
}

Outcome Returned(int result) { return {Outcome::End::kReturned, result, 0}; }

// A scratch directory, with HOME and XDG_CONFIG_HOME put back afterwards.
class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal, as mkdtemp writes the name it chose over the X's.
    char name[] = "/tmp/gyrosav-profile-file-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    Save("HOME", &home_);
    Save("XDG_CONFIG_HOME", &configHome_);
    Save("XDG_CONFIG_DIRS", &configDirs_);
    setenv("HOME", (root_ / "home").c_str(), 1);
    fs::create_directory(root_ / "home");
    unsetenv("XDG_CONFIG_HOME");
    // The system's directories are the test's own, empty until a case
    // puts a file there.
    const std::string dirs =
        (root_ / "system-a").string() + ":" + (root_ / "system-b").string();
    // system-a is searched before system-b. Pointing the list away from /etc/xdg keeps the
    // machine's own settings file out of the tests.
    setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
  }
  void TearDown() override {
    Restore("HOME", home_);
    Restore("XDG_CONFIG_HOME", configHome_);
    Restore("XDG_CONFIG_DIRS", configDirs_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // An empty slot stands for an unset variable, which Restore then unsets rather than setting it
  // to "".
  static void Save(const char* name, std::optional<std::string>* slot) {
    if (const char* value = getenv(name)) *slot = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  // Puts a system file in one of the system's directories.
  fs::path SystemFile(const char* directory, const std::string& text) {
    fs::create_directories(root_ / directory);
    Spit(root_ / directory / "gyrosav.ini", text);
    return root_ / directory / "gyrosav.ini";
  }

  // Right while XDG_CONFIG_HOME is unset, as SetUp leaves it. It names the file without making it
  // or its directory.
  fs::path UserFile() const {
    return root_ / "home" / ".config" / "gyrosav.ini";
  }

  fs::path root_;
  std::optional<std::string> home_, configHome_, configDirs_;
};

TEST_F(ProfileFileTest, RunValuesStandInForTheFileAndNeverReachIt) {
  fs::create_directory(root_ / "xdg");
  setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  run_values::SetFallback("screen", "max", "90");
  EXPECT_EQ(ReadMax(), "90") << "no file: the fallback answers";
  Spit(root_ / "xdg" / "gyrosav.ini", "[screen]\nmax=\nmin=5\n");
  EXPECT_EQ(ReadMax(), "90")
      << "an empty value reads nothing: the fallback answers";
  Spit(root_ / "xdg" / "gyrosav.ini", "[screen]\nmax=70\n");
  EXPECT_EQ(ReadMax(), "70") << "the file's value comes before the fallback";
  run_values::SetOverride("screen", "max", "40");
  EXPECT_EQ(ReadMax(), "40") << "an override comes before the file";
  char buffer[10];
  EXPECT_EQ(platform::GetPrivateProfileStringA("screen", "min", "", buffer, 10,
                                               "gyrosav.ini"),
            0)
      << "other keys are the file's";
  run_values::SetOverride("screen", "max", "1234567890123");
  EXPECT_EQ(ReadMax(), "123456789")
      << "cut to the buffer, as a file's value is";
  // The override is still set here; neither it nor the fallback may end up in the file.
  EXPECT_EQ(WriteMax("55"), 1);
  EXPECT_EQ(Slurp(root_ / "xdg" / "gyrosav.ini"), "[screen]\nmax=55\n")
      << "a write goes to the file, untouched by the run's values";
  // The values belong to the process, not to the fixture; without this they would answer in the
  // tests that follow.
  run_values::Clear();
  EXPECT_EQ(ReadMax(), "55");
}

TEST_F(ProfileFileTest, ABareNameLivesInXdgConfigHome) {
  fs::create_directory(root_ / "xdg");
  setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  ASSERT_EQ(WriteMax("90"), 1);
  EXPECT_EQ(Slurp(root_ / "xdg" / "gyrosav.ini"), "[screen]\nmax=90\n");
  EXPECT_FALSE(fs::exists(root_ / "home" / ".config"));
  EXPECT_EQ(ReadMax(), "90");
}

TEST_F(ProfileFileTest, WithoutAnAbsoluteXdgConfigHomeTheFileLivesInDotConfig) {
  // The cast gives the list one element type, since nullptr and string literals have none in
  // common for the loop to deduce.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative"}) {
    SCOPED_TRACE(xdg ? std::string("XDG_CONFIG_HOME=\"") + xdg + "\""
                     : "XDG_CONFIG_HOME unset");
    if (xdg) {
      setenv("XDG_CONFIG_HOME", xdg, 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ignored;
    // Otherwise the file of the previous round, with the same 75, would pass the checks even if
    // this round wrote nothing.
    fs::remove_all(root_ / "home" / ".config", ignored);
    ASSERT_EQ(WriteMax("75"), 1);
    EXPECT_EQ(Slurp(root_ / "home" / ".config" / "gyrosav.ini"),
              "[screen]\nmax=75\n");
    EXPECT_EQ(ReadMax(), "75");
  }
}

TEST_F(ProfileFileTest, AWriteMakesTheMissingConfigDirectoryAndAReadDoesNot) {
  const fs::path config = root_ / "home" / ".config";
  EXPECT_EQ(ReadMax(), "");
  EXPECT_FALSE(fs::exists(config)) << "a read creates nothing";

  ASSERT_EQ(WriteMax("90"), 1);
  struct stat info;
  ASSERT_EQ(stat(config.c_str(), &info), 0);
  // The usual umasks take nothing from 0700, while a directory made with 0777 would show group or
  // other bits.
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the mode XDG asks for";
  EXPECT_EQ(ReadMax(), "90");
}

TEST_F(ProfileFileTest, ANameWithASlashIsUsedAsGiven) {
  const fs::path file = root_ / "elsewhere.ini";
  ASSERT_EQ(WriteMax("33", file.c_str()), 1);
  EXPECT_EQ(Slurp(file), "[screen]\nmax=33\n");
  EXPECT_EQ(ReadMax(file.c_str()), "33");
  EXPECT_FALSE(fs::exists(root_ / "home" / ".config"));
}

TEST_F(ProfileFileTest, AWriteFailsWhenTheConfigDirectoryCannotBeMade) {
  // A plain file in the middle of the path stops root too, which missing permissions would not.
  Spit(root_ / "plain", "not a directory");
  setenv("XDG_CONFIG_HOME", (root_ / "plain" / "sub").c_str(), 1);
  EXPECT_EQ(WriteMax("90"), 0);
  EXPECT_EQ(ReadMax(), "");
  EXPECT_EQ(Slurp(root_ / "plain"), "not a directory");
}

TEST_F(ProfileFileTest, AFailedWriteOnADirectoryLeavesNothingBehind) {
  // A directory holds the file's name, so the new file cannot take it; the list of names then
  // shows whether a temporary file stayed.
  fs::create_directories(root_ / "xdg" / "gyrosav.ini");
  setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  EXPECT_EQ(WriteMax("90"), 0);
  EXPECT_EQ(Names(root_ / "xdg"), std::vector<std::string>{"gyrosav.ini"});
}

TEST_F(ProfileFileTest, AWriteReplacesTheFileAndNeverRewritesTheOldOne) {
  const fs::path config = root_ / "home" / ".config";
  fs::create_directory(config);
  const fs::path file = config / "gyrosav.ini";
  const std::string old = "[screen]\nmax=90\nmin=10\nspeed=1\nthreed=1\n";
  Spit(file, old);
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  // A reader that opened the old file keeps seeing all of it.
  std::ifstream reader(file, std::ios::binary);

  ASSERT_EQ(platform::WritePrivateProfileStringA("screen", "speed", "5",
                                                 "gyrosav.ini"),
            1);
  // The open reader keeps the old inode in use, so its number cannot pass to the new file and
  // confuse the st_ino check below.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), old);
  EXPECT_EQ(Slurp(file), "[screen]\nmax=90\nmin=10\nspeed=5\nthreed=1\n");
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino)
      << "a new file took the old one's name";
  EXPECT_EQ(Names(config), std::vector<std::string>{"gyrosav.ini"})
      << "no temporary file is left";
}

TEST_F(ProfileFileTest, AFailedWriteLeavesTheOldFileByteForByte) {
  const fs::path config = root_ / "home" / ".config";
  fs::create_directory(config);
  const fs::path file = config / "gyrosav.ini";
  const std::string old = "[screen]\r\nmax=90\r\nmin=10\r\n";
  Spit(file, old);

  // Files may grow to 8 bytes only: writing the new text fails midway.
  // The child keeps the default action of SIGXFSZ, which ends a process.
  const Outcome outcome = InChild([] {
    signal(SIGXFSZ, SIG_DFL);
    rlimit small;
    getrlimit(RLIMIT_FSIZE, &small);
    // The old text has 26 bytes and the new value is as long as the old one, so 8 bytes fall well
    // short.
    small.rlim_cur = 8;
    // 99 and 98 mark a failed setup and a changed disposition; both fit in the seven bits InChild
    // passes on, and neither equals the expected 0.
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 99;
    const int result = WriteMax("91");
    // The program's own disposition is back after the write.
    struct sigaction now;
    sigaction(SIGXFSZ, nullptr, &now);
    return now.sa_handler == SIG_DFL ? result : 98;
  });

  EXPECT_EQ(outcome, Returned(0)) << "the write fails and the process lives";
  EXPECT_EQ(Slurp(file), old);
  EXPECT_EQ(Names(config), std::vector<std::string>{"gyrosav.ini"})
      << "the half-written temporary file is removed";
}

TEST_F(ProfileFileTest, AnUnchangedValueLeavesTheFileAlone) {
  const fs::path config = root_ / "home" / ".config";
  fs::create_directory(config);
  const fs::path file = config / "gyrosav.ini";
  // The blank line and the spaces around = would show a rewrite in a tidier form, and the inode
  // shows a replacement by an identical file.
  Spit(file, "[screen]\n\nmax = 90\n");
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_EQ(WriteMax("90"), 1);
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Slurp(file), "[screen]\n\nmax = 90\n");
}

TEST_F(ProfileFileTest, AWriteKeepsThePermissionBitsAndANewFileFollowsUmask) {
  const fs::path config = root_ / "home" / ".config";
  fs::create_directory(config);
  const fs::path file = config / "gyrosav.ini";
  Spit(file, "[screen]\nmax=1\n");
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so the bits must
  // come from the old file.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(WriteMax("2"), 1);
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  fs::remove(file);
  // The mask belongs to the whole process, so it goes back before an ASSERT can leave the test.
  // 0666 without 027 is 0640: the group loses write, the others lose everything.
  const mode_t oldMask = umask(027);
  const int result = WriteMax("3");
  umask(oldMask);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "0666 without the umask 027";
}

TEST_F(ProfileFileTest, AWriteGoesThroughASymbolicLinkAndKeepsIt) {
  const fs::path config = root_ / "home" / ".config";
  fs::create_directory(config);
  // The target lies outside the config directory, so the new text has to arrive there while the
  // link keeps its own place.
  const fs::path real = root_ / "real.ini";
  Spit(real, "[screen]\nmax=1\n");
  fs::create_symlink(real, config / "gyrosav.ini");
  ASSERT_EQ(WriteMax("2"), 1);
  EXPECT_TRUE(fs::is_symlink(config / "gyrosav.ini"));
  EXPECT_EQ(Slurp(real), "[screen]\nmax=2\n");
  EXPECT_EQ(ReadMax(), "2");
}

// What can stand in the file's place besides a file: each is no file to a
// read and a failed write, found at once, and none of them is replaced.
TEST_F(ProfileFileTest, WhatIsNoRegularFileIsNoFileAndCannotBeWritten) {
  const fs::path config = root_ / "home" / ".config";
  fs::create_directory(config);
  const fs::path file = config / "gyrosav.ini";
  struct Kind {
    const char* name;
    std::function<void()> make;
  };
  // Opening a FIFO for reading normally waits for a writer, and /dev/null accepts a write but
  // keeps nothing, so either would go wrong if it were opened like a file.
  const std::vector<Kind> kinds = {
      {"a FIFO without a writer",
       [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"a directory", [&] { fs::create_directory(file); }},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", file); }},
      {"a link to a FIFO",
       [&] {
         // Lies outside the config directory so that the list of names there still has one entry.
         ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
         fs::create_symlink(root_ / "fifo", file);
       }},
      {"a socket",
       [&] {
         const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(listener, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         // sun_path is a fixed array, so the strcpy needs the path and its end mark to fit.
         ASSERT_LT(file.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, file.c_str());
         ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address),
                        sizeof address),
                   0);
         close(listener);  // the socket stays in the directory
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::error_code ignored;
    fs::remove_all(file, ignored);
    fs::remove_all(root_ / "fifo", ignored);
    kind.make();
    // Looks at the link itself; fs::status would follow it, and a replaced link might go
    // unnoticed.
    const fs::file_status before = fs::symlink_status(file);

    EXPECT_EQ(InChild([] { return static_cast<int>(ReadMax().size()); }),
              Returned(0))
        << "a read finds no value, at once";
    EXPECT_EQ(InChild([] { return WriteMax("90"); }), Returned(0))
        << "a write fails, at once";
    EXPECT_EQ(fs::symlink_status(file).type(), before.type())
        << "what stood there still stands";
    EXPECT_EQ(Names(config), std::vector<std::string>{"gyrosav.ini"})
        << "no temporary file is left";
  }
  struct stat device;
  ASSERT_EQ(stat("/dev/null", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode)) << "the device is left as it was";
}

// The system's file: what the user reads while having no file, never
// written, and never mixed into the user's own.
TEST_F(ProfileFileTest, WithoutAUsersFileTheFirstSystemFileIsRead) {
  const fs::path second = SystemFile("system-b", "[screen]\nmax=80\n");
  EXPECT_EQ(ReadMax(), "80") << "the one system file there is";
  const fs::path first = SystemFile("system-a", "[screen]\nmax=70\n");
  EXPECT_EQ(ReadMax(), "70") << "the first directory of XDG_CONFIG_DIRS";
  // The key is now under another section; the 80 in system-b must not show through.
  Spit(first, "[other]\nmax=60\n");
  EXPECT_EQ(ReadMax(), "")
      << "the first system file is the whole of the system's settings";
  EXPECT_FALSE(fs::exists(root_ / "home" / ".config")) << "a read makes none";
}

TEST_F(ProfileFileTest, TheUsersFileIsTheWholeOfTheSettings) {
  SystemFile("system-a", "[screen]\nmax=70\nmin=20\n");
  fs::create_directories(UserFile().parent_path());
  Spit(UserFile(), "[screen]\nmax=95\n");
  EXPECT_EQ(ReadMax(), "95");
  char buffer[10];
  EXPECT_EQ(platform::GetPrivateProfileStringA("screen", "min", "", buffer, 10,
                                               "gyrosav.ini"),
            0)
      << "a key the user's file lacks is missing, not the system's";
  // Empties the file but leaves it there: its existence, not its contents, hides the system's
  // file.
  Spit(UserFile(), "");
  EXPECT_EQ(ReadMax(), "") << "even an empty file of the user's is the whole";
}

TEST_F(ProfileFileTest, AWriteMakesTheUsersFileAndLeavesTheSystemsAlone) {
  const std::string system = "[screen]\nmax=70\nmin=20\n";
  const fs::path file = SystemFile("system-a", system);
  const auto written = fs::last_write_time(file);
  // An unchanged value skips the write when the user's file holds it; the system's file must not
  // count for that.
  ASSERT_EQ(WriteMax("70"), 1)
      << "a value the system's file already holds is still the user's";
  EXPECT_EQ(Slurp(UserFile()), "[screen]\nmax=70\n")
      << "the user's new file holds what was written, and only that";
  ASSERT_EQ(WriteMax("40"), 1);
  EXPECT_EQ(ReadMax(), "40");
  EXPECT_EQ(Slurp(file), system);
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(Names(root_ / "system-a"), std::vector<std::string>{"gyrosav.ini"});
}

TEST_F(ProfileFileTest, WhatIsNoRegularFileInTheUsersPlaceLetsTheSystemsShow) {
  SystemFile("system-b", "[screen]\nmax=80\n");
  fs::create_directories(UserFile().parent_path());
  ASSERT_EQ(mkfifo(UserFile().c_str(), 0600), 0);
  // The leading 0 lets stoi take an empty value as 0 rather than throw; "080" is read in base ten
  // as 80.
  EXPECT_EQ(InChild([] { return std::stoi("0" + ReadMax()); }), Returned(80))
      << "a FIFO counts as no file of the user's, at once";
  EXPECT_EQ(InChild([] { return WriteMax("90"); }), Returned(0))
      << "and cannot be written";
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(UserFile())));

  fs::remove(UserFile());
  fs::create_symlink(root_ / "nowhere", UserFile());
  EXPECT_EQ(ReadMax(), "80") << "a link to nothing is no file either";
}

TEST_F(ProfileFileTest, AUsersFileThatCannotBeReadHidesTheSystemsToo) {
  SystemFile("system-a", "[screen]\nmax=80\n");
  fs::create_directories(UserFile().parent_path());
  Spit(UserFile(), "[screen]\nmax=95\n");
  ASSERT_EQ(chmod(UserFile().c_str(), 0), 0);
  // Root reads any file: the read runs as nobody then, who may look into
  // the scratch directory and read the system's file, not the user's.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  // A strict umask could have kept the file from nobody, and the result would then be empty for
  // the wrong reason.
  ASSERT_EQ(chmod((root_ / "system-a" / "gyrosav.ini").c_str(), 0644), 0);
  const Outcome outcome = InChild([] {
    // The group goes first, since after setuid the process may no longer change it. The parent
    // keeps its own user and can clean up.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
    const std::string value = ReadMax();
    return value.empty() ? 1 : 2 + static_cast<int>(value == "80");
  });
  EXPECT_EQ(outcome, Returned(1))
      << "the user's unreadable file gives nothing (2: the user's value, 3: "
         "the system's)";
}

}  // namespace
