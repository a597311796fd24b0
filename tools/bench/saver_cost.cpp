// Benchmark, not a test: the saver as people run it, measured from outside.
// Each program given (an older build and this one, say) runs on an Xvfb of
// its own, all at once, so that they share the same seconds of the same
// machine; after a start-up of 3 s, for N seconds (default 10):
//   - frames/s: the saver window's Present completions where it presents
//     so, else the damage reports on the root (one per frame while the
//     reports are taken as they come);
//   - the saver's and the X server's CPU, as shares of one core (user and
//     system time from /proc);
//   - on_time: of the frames presented, the share that completed at the
//     refresh after the one before ("-" without Present completions).
// One line per program:
//   summary program=P size=WxH mode=M threads=T fps=... saver_cpu=...
//   x_cpu=... on_time=... frames_by=present|damage
//
//   saver_cost [--seconds N] [--size WxH] [--mode root|window] [--threads T]
//              [--same-cycles] PROGRAM... [-- SAVER OPTION...]
// Mode root runs PROGRAM --root with the options (module mode, as under a
// daemon); mode window runs PROGRAM /s with the options' four settings in
// a settings file of its own. The settings are max 95, min 60, speed 2,
// depth 3 unless the options say otherwise (--max 90 ...). Threads sets
// GYROSAV_THREADS (default: the program's own choice). With --same-cycles
// every program draws the same cycles, in every run (same_cycles.cpp): the
// cycles otherwise differ from run to run, and a spin costs twice a tumble.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xpresent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  double seconds = 10;
  std::string size = "1920x1080";
  std::string mode = "root";
  std::string threads;
  bool sameCycles = false;
  std::vector<std::string> programs;
  std::vector<std::string> saverOptions;
};

// User and system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)),
                   std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // Fields from the state on: utime and stime are the 12th and 13th.
  for (int i = 1; i <= 13 && fields >> field; ++i)
    if (i >= 12) ticks += std::atof(field.c_str());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

pid_t Spawn(const std::vector<std::string>& words,
            const std::vector<std::string>& environment) {
  std::vector<char*> argv, envp;
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  for (const std::string& entry : environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                   envp.data()) != 0)
    pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// An Xvfb on a free display; its number, or -1.
int StartServer(const std::string& size, pid_t* pid) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  *pid = fork();
  if (*pid == 0) {
    close(ends[0]);
    const std::string fd = std::to_string(ends[1]);
    const std::string screen = size + "x24";
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
           screen.c_str(), "-nolisten", "tcp", "-ac", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  char text[16] = {};
  pollfd wait{ends[0], POLLIN, 0};
  int got = 0;
  if (poll(&wait, 1, 20'000) > 0) got = int(read(ends[0], text, 15));
  close(ends[0]);
  return got > 0 ? std::atoi(text) : -1;
}

// The saver's override-redirect window of the screen's size, if mapped.
Window SaverWindow(Display* display) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.override_redirect && attributes.map_state == IsViewable &&
        attributes.width == DisplayWidth(display, DefaultScreen(display)))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

std::string Setting(const std::vector<std::string>& options,
                    const std::string& name, const std::string& fallback) {
  for (std::size_t i = 0; i + 1 < options.size(); ++i)
    if (options[i] == "--" + name) return options[i + 1];
  return fallback;
}

// Runs one program and prints its line.
int Measure(const Options& o, const std::string& program) {
  pid_t server = 0;
  const int number = StartServer(o.size, &server);
  if (number < 0) {
    std::fprintf(stderr, "saver_cost: no Xvfb\n");
    return 1;
  }
  const std::string name = ":" + std::to_string(number);
  Display* display = nullptr;
  for (int tries = 0; !display && tries < 100; ++tries) {
    display = XOpenDisplay(name.c_str());
    if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!display) return 1;

  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "DISPLAY=", 8) == 0 ||
        std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) == 0 ||
        std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) == 0 ||
        std::strncmp(*entry, "XSCREENSAVER_WINDOW=", 20) == 0 ||
        (!o.threads.empty() &&
         std::strncmp(*entry, "GYROSAV_THREADS=", 16) == 0) ||
        (o.sameCycles && std::strncmp(*entry, "LD_PRELOAD=", 11) == 0))
      continue;
    environment.push_back(*entry);
  }
  environment.push_back("DISPLAY=" + name);
  if (!o.threads.empty()) environment.push_back("GYROSAV_THREADS=" + o.threads);
  if (o.sameCycles)
    environment.push_back(std::string("LD_PRELOAD=") + SAME_CYCLES_LIBRARY);
  char folder[] = "/tmp/saver_cost.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::vector<std::string> words = {program};
  if (o.mode == "window") {
    std::ofstream(std::string(folder) + "/gyrosav.ini")
        << "[screen]\nmax=" << Setting(o.saverOptions, "max", "95")
        << "\nmin=" << Setting(o.saverOptions, "min", "60")
        << "\nspeed=" << Setting(o.saverOptions, "speed", "2")
        << "\nthreed=" << Setting(o.saverOptions, "threed", "3") << "\n";
    environment.push_back(std::string("XDG_CONFIG_HOME=") + folder);
    // An instance claim of its own, so that programs run side by side.
    environment.push_back(std::string("XDG_RUNTIME_DIR=") + folder);
    words.push_back("/s");
  } else {
    words.push_back("--root");
    for (const char* key : {"max", "min", "speed", "threed"}) {
      words.push_back(std::string("--") + key);
      words.push_back(Setting(o.saverOptions, key,
                              std::string(key) == "max"     ? "95"
                              : std::string(key) == "min"   ? "60"
                              : std::string(key) == "speed" ? "2"
                                                            : "3"));
    }
    for (std::size_t i = 0; i < o.saverOptions.size(); ++i) {
      const std::string& word = o.saverOptions[i];
      if (word == "--max" || word == "--min" || word == "--speed" ||
          word == "--threed") {
        ++i;
        continue;
      }
      words.push_back(word);
    }
  }
  const pid_t saver = Spawn(words, environment);
  if (saver == 0) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(3));

  const Window root = DefaultRootWindow(display);
  const Window window = o.mode == "window" ? SaverWindow(display) : root;
  int opcode = -1, event = 0, error = 0;
  const bool present = XPresentQueryExtension(display, &opcode, &event, &error);
  if (present && window)
    XPresentSelectInput(display, window, PresentCompleteNotifyMask);
  int damageEvent = 0;
  XDamageQueryExtension(display, &damageEvent, &error);
  const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
  XSync(display, False);

  const double saverBefore = CpuSeconds(saver),
               serverBefore = CpuSeconds(server);
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(o.seconds);
  long damages = 0;
  std::vector<unsigned long long> mscs;
  while (Clock::now() < end) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == damageEvent + XDamageNotify) {
        ++damages;
        XDamageSubtract(display, damage, 0, 0);
      } else if (e.type == GenericEvent && e.xcookie.extension == opcode &&
                 XGetEventData(display, &e.xcookie)) {
        if (e.xcookie.evtype == PresentCompleteNotify) {
          const auto* complete =
              static_cast<XPresentCompleteNotifyEvent*>(e.xcookie.data);
          if (complete->window == window) mscs.push_back(complete->msc);
        }
        XFreeEventData(display, &e.xcookie);
      }
    }
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    poll(&wait, 1, 5);
  }
  const double elapsed =
      std::chrono::duration<double>(Clock::now() - start).count();
  const double saverCpu = (CpuSeconds(saver) - saverBefore) / elapsed * 100;
  const double serverCpu = (CpuSeconds(server) - serverBefore) / elapsed * 100;
  kill(saver, SIGTERM);
  waitpid(saver, nullptr, 0);
  XCloseDisplay(display);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::remove((std::string(folder) + "/gyrosav.ini").c_str());
  std::remove((std::string(folder) + "/gyrosav.lock").c_str());
  rmdir(folder);

  const bool byPresent = mscs.size() > 1;
  const double fps =
      byPresent ? double(mscs.size()) / elapsed : double(damages) / elapsed;
  std::string onTime = "-";
  if (byPresent) {
    std::size_t consecutive = 0;
    for (std::size_t i = 1; i < mscs.size(); ++i)
      consecutive += mscs[i] == mscs[i - 1] + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  100.0 * double(consecutive) / double(mscs.size() - 1));
    onTime = text;
  }
  std::printf(
      "summary program=%s size=%s mode=%s threads=%s fps=%.1f saver_cpu=%.1f "
      "x_cpu=%.1f on_time=%s frames_by=%s\n",
      program.c_str(), o.size.c_str(), o.mode.c_str(),
      o.threads.empty() ? "auto" : o.threads.c_str(), fps, saverCpu, serverCpu,
      onTime.c_str(), byPresent ? "present" : "damage");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--seconds" && i + 1 < argc) {
      o.seconds = std::atof(argv[++i]);
    } else if (word == "--size" && i + 1 < argc) {
      o.size = argv[++i];
    } else if (word == "--mode" && i + 1 < argc) {
      o.mode = argv[++i];
    } else if (word == "--threads" && i + 1 < argc) {
      o.threads = argv[++i];
    } else if (word == "--same-cycles") {
      o.sameCycles = true;
    } else if (word == "--") {
      ++i;
      break;
    } else {
      o.programs.push_back(word);
    }
  }
  for (; i < argc; ++i) o.saverOptions.push_back(argv[i]);
  if (o.programs.empty() || (o.mode != "root" && o.mode != "window")) {
    std::fprintf(stderr,
                 "usage: saver_cost [--seconds N] [--size WxH] [--mode "
                 "root|window] [--threads T] [--same-cycles] PROGRAM... "
                 "[-- OPTION...]\n");
    return 2;
  }
  // Each program in a process of its own, all at once; their lines in the
  // order given.
  std::vector<std::pair<pid_t, int>> children;
  for (const std::string& program : o.programs) {
    int ends[2];
    if (pipe(ends) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      dup2(ends[1], 1);
      _exit(Measure(o, program));
    }
    close(ends[1]);
    children.push_back({child, ends[0]});
  }
  int result = 0;
  for (auto [child, output] : children) {
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(output, buffer, sizeof buffer)) > 0)
      text.append(buffer, std::size_t(got));
    close(output);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = 1;
    std::fputs(text.c_str(), stdout);
  }
  return result;
}
