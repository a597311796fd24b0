// Process services on Linux: the instance lock, the argument text and the
// exit codes of the two ways the process ends.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// Makes claims on the instance lock in forked children, so that a claim ends with the child and
// the test process never holds one. A child answers through its exit code, and InChildSaying also
// gathers its stderr through a pipe. The two fixtures point the environment at a scratch directory
// before a fork, because the child inherits the environment as it stands then. The argument text
// is read from the standard output of a separately spawned probe program instead.
extern char** environ;

namespace {

// Runs `body` in a child process and gives its exit code.
template <typename Body>
int InChild(Body body) {
  pid_t child = fork();
  // _exit leaves out the atexit handlers and the stdio buffers copied from the parent, so pending
  // test output is not printed twice. The parent sees just the low eight bits of the result.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  // A real exit code lies between 0 and 255, so -1 for a child killed by a signal matches no
  // expected code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InstanceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/gyrosav-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the lock file has to go first.
    unlink((directory_ + "/gyrosav.lock").c_str());
    rmdir(directory_.c_str());
  }
  std::string directory_;
};

// Both differ from 0 and 1, the codes of EndProcess and FatalError, so a child that ended early is
// not taken for an answer.
constexpr int kAlone = 20, kBeside = 10;

TEST_F(InstanceLock, RefusesASecondHolderUntilTheFirstEnds) {
  // `ready` carries the first child's answer to the test; `release` keeps that child alive until
  // the test writes to it.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t first = fork();
  if (first == 0) {
    bool previous = platform::PreviousInstance();
    // A second test in the same process finds the claim its own.
    bool again = platform::PreviousInstance();
    char answer = (!previous && !again) ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    // The child blocks here with its claim held while the test tries two more copies.
    char go;
    (void)!read(release[0], &go, 1);
    _exit(0);
  }
  char answer = 0;
  // This read returns after the first child has made its claim, so the copies started below cannot
  // get ahead of it.
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y') << "the first copy runs and holds the claim";

  auto second = [] { return platform::PreviousInstance() ? kBeside : kAlone; };
  EXPECT_EQ(InChild(second), kBeside) << "a second copy sees the first";
  EXPECT_EQ(InChild(second), kBeside) << "and so does a third";

  (void)!write(release[1], "x", 1);
  int status = 0;
  // The first process must be gone before the next claim is tried, or that claim could still meet
  // the old one.
  waitpid(first, &status, 0);
  EXPECT_EQ(InChild(second), kAlone)
      << "the claim ends with the process that held it";
  for (int descriptor : {ready[0], ready[1], release[0], release[1]})
    close(descriptor);
}

TEST_F(InstanceLock, LockFileLivesInTheRuntimeDirectory) {
  EXPECT_EQ(
      InChild([] { return platform::PreviousInstance() ? kBeside : kAlone; }),
      kAlone);
  // The child has already ended, so the file outlives the claim: its presence alone does not mean
  // that a copy is running.
  EXPECT_EQ(access((directory_ + "/gyrosav.lock").c_str(), F_OK), 0);
}

// What a child said on stderr, and its exit code.
struct Said {
  // Stays -1 if no pipe could be made, and is set to -1 if a signal ended the child.
  int code = -1;
  std::string errors;
};

Said InChildSaying(const std::function<int()>& body) {
  int errors[2];
  if (pipe(errors) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(errors[1], 2);
    close(errors[0]);
    close(errors[1]);
    _exit(body());
  }
  // The parent must give up its own write end, or the read loop below would never see the end of
  // the stream.
  close(errors[1]);
  Said said;
  char buffer[256];
  // Reading to the end comes before waitpid: a child that filled the pipe would block in its write
  // and never exit.
  for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
    said.errors.append(buffer, got);
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  said.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return said;
}

int ClaimOnce() { return platform::PreviousInstance() ? kBeside : kAlone; }

// Without XDG_RUNTIME_DIR the lock goes into a directory of the user's
// own under $TMPDIR, here a scratch directory.
class FallbackLock : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gyrosav-fallback-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temporary_ = pattern;
    // An empty string stands for "was not set", and TearDown then unsets the variable again.
    if (const char* old = getenv("XDG_RUNTIME_DIR")) runtime_ = old;
    if (const char* old = getenv("TMPDIR")) tmpdir_ = old;
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", temporary_.c_str(), 1);
    // The name expected for the fallback directory, such as gyrosav-1000 for user id 1000. It is
    // not created here: a test or the claim itself does that.
    own_ = temporary_ / ("gyrosav-" + std::to_string(getuid()));
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "the tests need a second user";
    stranger_ = nobody->pw_uid;
    // With equal ids the places "of another user" below would be the user's own.
    ASSERT_NE(stranger_, getuid());
  }
  void TearDown() override {
    if (runtime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    if (tmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", tmpdir_.c_str(), 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(temporary_, ignored);
  }

  // Whether `path` is there, without following a link.
  static bool Exists(const std::filesystem::path& path) {
    struct stat info;
    // lstat describes the link itself, so a link whose target is missing still counts as there.
    return lstat(path.c_str(), &info) == 0;
  }

  std::filesystem::path temporary_, own_;
  std::string runtime_, tmpdir_;
  uid_t stranger_ = 0;
};

TEST_F(FallbackLock, LivesInAPrivateDirectoryMadeForIt) {
  EXPECT_EQ(InChildSaying(ClaimOnce).code, kAlone);
  struct stat info;
  ASSERT_EQ(lstat(own_.c_str(), &info), 0) << "the directory is made";
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type but keeps the set-id and sticky bits, so these must be clear too.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, getuid());
  ASSERT_EQ(lstat((own_ / "gyrosav.lock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // And it is a lock: a copy holding it is seen by the next.
  const int held = open((own_ / "gyrosav.lock").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // An flock belongs to one opening of the file, so it stands against the child's own opening
  // although the child is a fork of this process.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const Said beside = InChildSaying(ClaimOnce);
  EXPECT_EQ(beside.code, kBeside);
  EXPECT_EQ(beside.errors, "") << "a copy beside another ends silently";
  // The child with its inherited copy of the descriptor has ended, so this close drops the last
  // reference and the lock with it.
  close(held);
  EXPECT_EQ(InChildSaying(ClaimOnce).code, kAlone);
}

// Whatever another user may have put in the lock's place, holding a lock
// on it or not, the saver still runs: it takes no claim, says so in one
// line, and neither follows a link nor writes into another's directory.
TEST_F(FallbackLock, WhatAnotherUserMayHavePutThereNeverStopsTheSaver) {
  const std::filesystem::path elsewhere = temporary_ / "elsewhere";
  struct Place {
    const char* says;
    // A failed ASSERT in here leaves only the lambda; the loop below still goes on with the claim.
    std::function<void()> make;
  };
  const std::vector<Place> places = {
      {"the directory belongs to another user",
       [&] {
         ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
         // Giving a file away needs root's rights on Linux, so this test has to run with them. The
         // -1 leaves the group unchanged.
         ASSERT_EQ(chown(own_.c_str(), stranger_, -1), 0);
       }},
      {"the directory is open to others",
       [&] {
         ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
         // chmod sets the mode exactly, while the mode passed to mkdir is cut down by the umask.
         ASSERT_EQ(chmod(own_.c_str(), 0777), 0);
       }},
      {"the directory is a link to a directory of the user's",
       [&] {
         // The target is private and the user's own, so the link is the one thing wrong with this
         // place.
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
         ASSERT_EQ(symlink(elsewhere.c_str(), own_.c_str()), 0);
       }},
      {"the directory's name is a file",
       [&] { ASSERT_GE(creat(own_.c_str(), 0600), 0); }},
      {"the lock file belongs to another user",
       [&] {
         ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
         const int file = creat((own_ / "gyrosav.lock").c_str(), 0666);
         ASSERT_GE(file, 0);
         ASSERT_EQ(fchown(file, stranger_, -1), 0);
         close(file);
       }},
      {"the lock file is a link",
       [&] {
         ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
         // The target does not exist: an open that followed the link and created the file would
         // leave `target` behind, which the loop checks for.
         ASSERT_EQ(symlink((elsewhere / "target").c_str(),
                           (own_ / "gyrosav.lock").c_str()),
                   0);
       }},
      {"the lock file is a FIFO",
       [&] {
         ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
         // Opening a FIFO for reading or writing alone can wait for the other side, so a plain
         // open could hang the saver here.
         ASSERT_EQ(mkfifo((own_ / "gyrosav.lock").c_str(), 0600), 0);
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.says);
    std::error_code ignored;
    // The makers use mkdir, which fails on an existing name, so both directories go before each
    // place is set up.
    std::filesystem::remove_all(own_, ignored);
    std::filesystem::remove_all(elsewhere, ignored);
    place.make();
    // Held by the stranger's process, as far as a lock can be.
    const int held = open((own_ / "gyrosav.lock").c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    // Where the name is missing, a link or below a plain file, the open fails and the place is
    // tried without a lock.
    if (held >= 0) flock(held, LOCK_EX | LOCK_NB);

    const Said said = InChildSaying(ClaimOnce);
    EXPECT_EQ(said.code, kAlone) << "the saver runs";
    EXPECT_NE(said.errors.find("gyrosav: " + own_.string()), std::string::npos)
        << said.errors;
    EXPECT_EQ(std::count(said.errors.begin(), said.errors.end(), '\n'), 1)
        << "one line";
    EXPECT_FALSE(Exists(elsewhere / "target")) << "no link is followed";
    // Catches a followed directory link, as the line above catches a followed file link.
    EXPECT_FALSE(Exists(elsewhere / "gyrosav.lock")) << "no link is followed";
    if (held >= 0) close(held);
  }
}

TEST_F(FallbackLock, ALinkInTheRuntimeDirectoryIsNotFollowed) {
  const std::filesystem::path runtime = temporary_ / "runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  // SetUp had unset the variable; TearDown puts the outer value back.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::filesystem::path target = temporary_ / "target";
  ASSERT_EQ(symlink(target.c_str(), (runtime / "gyrosav.lock").c_str()), 0);
  const Said said = InChildSaying(ClaimOnce);
  EXPECT_EQ(said.code, kAlone) << "the saver runs";
  EXPECT_NE(said.errors.find((runtime / "gyrosav.lock").string()),
            std::string::npos)
      << said.errors;
  EXPECT_FALSE(Exists(target)) << "no link is followed";
}

// Runs the probe with `arguments` (the first is the program's name) and
// gives what it printed.
std::string ArgumentTextOf(const std::vector<std::string>& arguments,
                           int* exitCode) {
  int output[2];
  if (pipe(output) != 0) return "<no pipe>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<char*> argv;
  // The pointers borrow from `arguments`, which outlives the spawn.
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  // The program started is fixed by ARGUMENT_PROBE while argv[0] is free text, so a case may name
  // a path that does not exist.
  int spawned = posix_spawn(&child, ARGUMENT_PROBE, &actions, nullptr,
                            argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, got);
  close(output[0]);
  // Without a child there is nothing to wait for, and *exitCode keeps the caller's value.
  if (spawned != 0) return "<not started>";
  int status = 0;
  waitpid(child, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

TEST(ArgumentText, IsTheArgumentsBehindTheProgramNameJoinedByOneBlank) {
  struct Case {
    std::vector<std::string> argv;
    std::string text;
  };
  // The second and third cases give the same text: the borders between arguments are lost in the
  // joining. Likewise one empty argument reads like none.
  const Case cases[] = {
      {{"gyrosav", "/s"}, "/s"},
      {{"gyrosav", "/s /c"}, "/s /c"},
      {{"gyrosav", "/s", "/c"}, "/s /c"},
      {{"gyrosav"}, ""},
      {{"/opt/my saver/gyrosav", "-C"}, "-C"},
      {{"gyrosav", "/p", "1234"}, "/p 1234"},
      {{"gyrosav", ""}, ""},
      {{"gyrosav", " /s"}, " /s"},
      {{"gyrosav", "設定"}, "設定"},
  };
  for (const Case& c : cases) {
    int exitCode = -1;
    EXPECT_EQ(ArgumentTextOf(c.argv, &exitCode), c.text)
        << "argv[1..] of " << c.argv.size();
    EXPECT_EQ(exitCode, 0) << "EndProcess ends with code 0";
  }
}

TEST(ProcessEnd, EndProcessExitsWithZeroAndFatalErrorWithOne) {
  // The lambda names its return type because InChild passes the result to _exit, although the call
  // ends the process before any value comes back.
  EXPECT_EQ(InChild([]() -> int { platform::EndProcess(); }), 0);
  EXPECT_EQ(InChild([]() -> int { platform::FatalError(); }), 1);
}

}  // namespace
