// The real "gyrosav /s" against compositors that fail it
// (wayland_fault_server): no output, an output that never describes
// itself, a protocol error on the saver's first surface or on its first
// frame's buffer, a compositor that takes the connection and never
// answers. Each ends the saver with exit code 1 and one line on stderr
// that names the fault, within a bounded time; none hangs or crashes it.
// And an output unplugged while the saver runs: it runs on, waiting for
// an output to draw on instead of drawing frames nothing shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Room for a busy machine; an idle one needs a few seconds at most.
constexpr std::chrono::seconds kPatience{60};

struct FaultCase {
  const char* mode;  // the fault server's
  const char* line;  // the saver's one line on stderr, as a regex
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.mode; }

// A folder of the case's own: the compositor's runtime directory, the
// saver's settings and its stderr.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/wayland_faults.XXXXXX";  // mkdtemp: mode 0700
    if (!mkdtemp(name)) throw std::runtime_error("no folder in /tmp");
    path_ = name;
    std::filesystem::copy_file(GYROSAV_SETTINGS, path_ / "gyrosav.ini");
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Starts `argv` with the test's environment less every display and
// session variable, plus `extra`; stdout and stderr to the fds given.
pid_t Start(const std::vector<std::string>& argv,
            const std::vector<std::string>& extra, int out, int errors) {
  const char* dropped[] = {
      "DISPLAY=",     "WAYLAND_DISPLAY=",          "WAYLAND_SOCKET=",
      "GDK_BACKEND=", "XDG_RUNTIME_DIR=",          "XDG_CONFIG_HOME=",
      "HOME=",        "DBUS_SESSION_BUS_ADDRESS=", "XSCREENSAVER_WINDOW="};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    bool drop = false;
    for (const char* name : dropped)
      drop = drop || std::string(*entry).rfind(name, 0) == 0;
    if (!drop) environment.push_back(*entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> args, envp;
  for (const std::string& word : argv)
    args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  for (const std::string& entry : environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, 2);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) !=
      0)
    pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The process's wait status once it has ended within `limit`; -1 when it
// had not (it is killed then).
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// The fault server in one mode, listening once constructed (socket() is
// empty if it did not say so within the patience).
class FaultServer {
 public:
  FaultServer(const char* mode, const std::filesystem::path& runtime) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_ = Start({FAULT_SERVER, mode}, {"XDG_RUNTIME_DIR=" + runtime.string()},
                 ends[1], -1);
    close(ends[1]);
    std::string said;
    const auto deadline = Clock::now() + kPatience;
    while (pid_ && said.find('\n') == std::string::npos &&
           Clock::now() < deadline) {
      pollfd in{ends[0], POLLIN, 0};
      if (poll(&in, 1, 100) <= 0) continue;
      char buffer[128];
      const ssize_t got = read(ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      said.append(buffer, std::size_t(got));
    }
    close(ends[0]);
    if (said.find('\n') != std::string::npos)
      socket_ = said.substr(0, said.find('\n'));
  }
  ~FaultServer() { Stop(); }
  // Its wait status once ended by SIGTERM (0: it ended cleanly).
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const int status = WaitFor(pid_, kPatience);
    pid_ = 0;
    return status;
  }
  const std::string& socket() const { return socket_; }
  bool Running() const {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = 0;
  std::string socket_;
};

std::vector<std::string> LinesOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The CPU time the process has had, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are 14 and 15.
  for (int i = 3; i < 14; ++i) fields >> field;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// The saver's environment on the fault server, settings in `folder`.
std::vector<std::string> SaverEnvironment(const FaultServer& server,
                                          const Folder& folder) {
  const std::string home = folder.path().string();
  return {"WAYLAND_DISPLAY=" + server.socket(), "XDG_RUNTIME_DIR=" + home,
          "XDG_CONFIG_HOME=" + home, "HOME=" + home,
          // No session bus: the portal's picture is refused at once.
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus"};
}

TEST(OutputGone, TheSaverRunsOnWithoutDrawingFramesNothingShows) {
  Folder folder;
  FaultServer server("output-goes", folder.path());
  ASSERT_FALSE(server.socket().empty()) << "the fault server listens";
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t saver = Start({GYROSAV_PROGRAM, "/s"},
                            SaverEnvironment(server, folder), nowhere, -1);
  close(nowhere);
  ASSERT_GT(saver, 0);
  const auto deadline = Clock::now() + kPatience;
  while (!std::filesystem::exists(folder.path() / "output-gone") &&
         waitpid(saver, nullptr, WNOHANG) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(folder.path() / "output-gone"))
      << "the saver drew its first frame";
  // With nothing to show, a saver that drew on would take a whole core.
  const double before = CpuSeconds(saver);
  const auto from = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double used = CpuSeconds(saver) - before;
  const double wall =
      std::chrono::duration<double>(Clock::now() - from).count();
  std::printf("[faults] output gone: %.2f s of CPU in %.2f s\n", used, wall);
  EXPECT_EQ(waitpid(saver, nullptr, WNOHANG), 0) << "the saver runs on";
  EXPECT_LT(used, wall / 4) << "the saver draws with nothing to show";
  kill(saver, SIGTERM);
  EXPECT_NE(WaitFor(saver, kPatience), -1) << "the saver ends on SIGTERM";
  EXPECT_EQ(server.Stop(), 0) << "the fault server ends cleanly";
}

class CompositorFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CompositorFault, EndsTheSaverWithOneLineAndCodeOne) {
  const FaultCase& c = GetParam();
  Folder folder;
  FaultServer server(c.mode, folder.path());
  ASSERT_FALSE(server.socket().empty()) << "the fault server listens";

  const std::filesystem::path errors = folder.path() / "saver.stderr";
  const int errorsFd =
      open(errors.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto start = Clock::now();
  const pid_t saver =
      Start({GYROSAV_PROGRAM, "/s"}, SaverEnvironment(server, folder), nowhere,
            errorsFd);
  close(errorsFd);
  close(nowhere);
  ASSERT_GT(saver, 0);
  const int status = WaitFor(saver, kPatience);
  const double seconds =
      std::chrono::duration<double>(Clock::now() - start).count();
  const std::vector<std::string> lines = LinesOf(errors);
  std::ostringstream said;
  for (const std::string& line : lines) said << "\n  " << line;
  std::printf("[faults] %s: %.2f s, status %d:%s\n", c.mode, seconds, status,
              said.str().c_str());

  ASSERT_NE(status, -1) << "the saver ended within " << kPatience.count()
                        << " s";
  ASSERT_TRUE(WIFEXITED(status))
      << "the saver ended by signal " << WTERMSIG(status) << said.str();
  EXPECT_EQ(WEXITSTATUS(status), 1) << said.str();
  ASSERT_EQ(lines.size(), 1u) << "one line on stderr:" << said.str();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(c.line)))
      << lines[0] << "\n  expected " << c.line;
  // The fault was the compositor's doing, not its crash.
  EXPECT_TRUE(server.Running()) << "the fault server runs on";
  EXPECT_EQ(server.Stop(), 0) << "the fault server ends cleanly";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CompositorFault,
    testing::Values(
        FaultCase{"no-output", "gyrosav: the Wayland compositor has no output"},
        FaultCase{"undescribed-output",
                  "gyrosav: the Wayland compositor has no output"},
        FaultCase{"surface-error",
                  "gyrosav: protocol error from the Wayland compositor: "
                  "wl_surface object [0-9]+, code 2"},
        FaultCase{"attach-error",
                  "gyrosav: protocol error from the Wayland compositor: "
                  "wl_surface object [0-9]+, code 2"},
        FaultCase{"deaf",
                  "gyrosav: the Wayland compositor does not answer "
                  "\\(the globals\\)"}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.mode;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
