// Process services on Linux: the instance lock, the argument text and the
// exit codes of the two ways the process ends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace {

// Runs `body` in a child process and gives its exit code.
template <typename Body>
int InChild(Body body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InstanceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gyrosav-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
  }
  void TearDown() override {
    unlink((directory_ + "/gyrosav.lock").c_str());
    rmdir(directory_.c_str());
  }
  std::string directory_;
};

constexpr int kAlone = 20, kBeside = 10;

TEST_F(InstanceLock, RefusesASecondHolderUntilTheFirstEnds) {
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
    char go;
    (void)!read(release[0], &go, 1);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y') << "the first copy runs and holds the claim";

  auto second = [] { return platform::PreviousInstance() ? kBeside : kAlone; };
  EXPECT_EQ(InChild(second), kBeside) << "a second copy sees the first";
  EXPECT_EQ(InChild(second), kBeside) << "and so does a third";

  (void)!write(release[1], "x", 1);
  int status = 0;
  waitpid(first, &status, 0);
  EXPECT_EQ(InChild(second), kAlone) << "the claim ends with the process that held it";
  for (int descriptor : {ready[0], ready[1], release[0], release[1]}) close(descriptor);
}

TEST_F(InstanceLock, LockFileLivesInTheRuntimeDirectory) {
  EXPECT_EQ(InChild([] { return platform::PreviousInstance() ? kBeside : kAlone; }),
            kAlone);
  EXPECT_EQ(access((directory_ + "/gyrosav.lock").c_str(), F_OK), 0);
}

// Runs the probe with `arguments` (the first is the program's name) and
// gives what it printed.
std::string ArgumentTextOf(const std::vector<std::string>& arguments, int* exitCode) {
  int output[2];
  if (pipe(output) != 0) return "<no pipe>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  int spawned = posix_spawn(&child, ARGUMENT_PROBE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(output[0]);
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
    EXPECT_EQ(ArgumentTextOf(c.argv, &exitCode), c.text) << "argv[1..] of " << c.argv.size();
    EXPECT_EQ(exitCode, 0) << "EndProcess ends with code 0";
  }
}

TEST(ProcessEnd, EndProcessExitsWithZeroAndFatalErrorWithOne) {
  EXPECT_EQ(InChild([]() -> int { platform::EndProcess(); }), 0);
  EXPECT_EQ(InChild([]() -> int { platform::FatalError(); }), 1);
}

}  // namespace
