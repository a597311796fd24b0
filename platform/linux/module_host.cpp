// Module mode's host: the command line, the end signals, the pace and the
// restart at a new size (see module_host.h).
#include "platform/linux/module_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/linux/module_picture.h"
#include "platform/linux/x11_session.h"
#include "platform/platform.h"
#include "platform/portable/run_values.h"

#ifndef GYROSAV_VERSION
#define GYROSAV_VERSION "unknown"
#endif

extern char** environ;

namespace linux_host {
namespace {

using Clock = std::chrono::steady_clock;

// A resize is taken once the size has held this long, so that dragging a
// preview's corner restarts the saver once, not at every step.
constexpr std::chrono::milliseconds kResizeSettle{100};

struct HostState {
  bool decided = false;
  bool hosted = false;
  linux_module::ModuleOptions options;
  Window window = 0;
  int loadedWidth = 0, loadedHeight = 0;  // the size the saver was loaded at
  int width = 0, height = 0;              // the size the window has now
  bool mapped = true;
  Clock::time_point lastResize;
  Clock::time_point nextFrame;
  bool paced = false;
};

HostState host;

volatile sig_atomic_t endRequested = 0;
int signalPipe[2] = {-1, -1};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void RequestEnd(int) {
  endRequested = 1;
  const int saved = errno;
  const char byte = 1;
  (void)!write(signalPipe[1], &byte, 1);
  errno = saved;
}

void SetEndSignalsBlocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndSignals) sigaddset(&set, signal);
  sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// A restart execs with these signals blocked, so that one sent in between
// waits for the new program's handler instead of killing it.
void InstallEndSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    signalPipe[0] = signalPipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = RequestEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
  SetEndSignalsBlocked(false);
}

// The program's name and its arguments, from /proc/self/cmdline.
std::vector<std::string> CommandLineWords() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)),
                  std::istreambuf_iterator<char>());
  // Each word ends with a NUL.
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    words.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

[[noreturn]] void Exit(int code, const std::string& message, FILE* stream) {
  std::fputs(message.c_str(), stream);
  std::fflush(stream);
  _exit(code);
}

void Decide() {
  host.decided = true;
  const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
  linux_module::ParseResult parsed =
      linux_module::ParseCommandLine(CommandLineArguments(), daemonWindow);
  switch (parsed.outcome) {
    case linux_module::Outcome::SwitchTable: return;
    case linux_module::Outcome::Help:
      Exit(0, linux_module::UsageText(), stdout);
    case linux_module::Outcome::Version:
      Exit(0, std::string("gyrosav ") + GYROSAV_VERSION + "\n", stdout);
    case linux_module::Outcome::Error:
      Exit(2, "gyrosav: " + parsed.message + " (see gyrosav --help)\n", stderr);
    case linux_module::Outcome::Run: break;
  }
  host.hosted = true;
  host.options = std::move(parsed.options);
  // The command line's values stand in for the file's; a key that neither
  // gives takes the settings dialog's first value, as the daemon's own
  // settings panel shows it, rather than ending a saver that a daemon
  // would only start again and again.
  for (int i = 0; i < linux_module::kOptionCount; ++i) {
    const linux_module::OptionSpec& spec = linux_module::kOptions[i];
    if (spec.settingsKey)
      run_values::SetFallback("screen", spec.settingsKey,
                              std::to_string(spec.defaultValue));
  }
  for (const linux_module::SettingOverride& setting : host.options.settings)
    run_values::SetOverride("screen", setting.key, setting.text);
  InstallEndSignals();
}

// Runs the program again from the start, in the same process, so that the
// saver loads at the window's new size; the daemon sees the same pid.
[[noreturn]] void Restart() {
  std::vector<std::string> words = CommandLineWords();
  if (words.empty()) words.emplace_back();
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  SetEndSignalsBlocked(true);
  linux_x11::CloseConnection();
  execve("/proc/self/exe", argv.data(), environ);
  _exit(1);  // the program file is gone
}

// Sleeps until the server sends something, a signal comes or the time is
// up, then handles what came.
void WaitForInput(int timeoutMilliseconds) {
  Display* display = linux_x11::Connection();
  pollfd descriptors[2] = {{ConnectionNumber(display), POLLIN, 0},
                           {signalPipe[0], POLLIN, 0}};
  if (XPending(display) == 0)
    poll(descriptors, signalPipe[0] >= 0 ? 2 : 1, timeoutMilliseconds);
  char drained[16];
  while (signalPipe[0] >= 0 &&
         read(signalPipe[0], drained, sizeof drained) > 0) {
  }
  CheckForEnd();
  XPending(display);  // reads what arrived
  platform::PumpMessages();
}

}  // namespace

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> words = CommandLineWords();
  if (!words.empty()) words.erase(words.begin());
  return words;
}

const linux_module::ModuleOptions* Module() {
  if (!host.decided) Decide();
  return host.hosted ? &host.options : nullptr;
}

int DesktopWidth() {
  return Hosted() ? host.loadedWidth : linux_x11::ScreenWidth();
}

int DesktopHeight() {
  return Hosted() ? host.loadedHeight : linux_x11::ScreenHeight();
}

void ReadDesktop(soft::Surface& into) {
  if (!Hosted()) {
    linux_x11::ReadRootWindow(into);
    return;
  }
  if (into.width != host.loadedWidth || into.height != host.loadedHeight)
    into = soft::Surface(host.loadedWidth, host.loadedHeight);
  linux_picture::ReadPicture(host.options, host.window, into);
}

Window AdoptHostWindow(int* width, int* height) {
  Display* display = linux_x11::Connection();
  host.window = host.options.target == linux_module::Target::Root
                    ? linux_x11::RootId()
                    : host.options.window;
  const unsigned long errorsBefore = linux_x11::ErrorCount();
  XWindowAttributes attributes{};
  const Status known = XGetWindowAttributes(display, host.window, &attributes);
  // Size and destruction only: the daemon owns the input.
  if (known) XSelectInput(display, host.window, StructureNotifyMask);
  XSync(display, False);
  if (!known || linux_x11::ErrorCount() != errorsBefore) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "gyrosav: there is no window 0x%lx to draw on\n",
                  host.window);
    Exit(1, text, stderr);
  }
  host.width = host.loadedWidth = attributes.width;
  host.height = host.loadedHeight = attributes.height;
  host.mapped = attributes.map_state != IsUnmapped;
  *width = attributes.width;
  *height = attributes.height;
  return host.window;
}

void HandleHostEvent(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify:
      if (event.xconfigure.width != host.width ||
          event.xconfigure.height != host.height) {
        host.width = event.xconfigure.width;
        host.height = event.xconfigure.height;
        host.lastResize = Clock::now();
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == host.window) platform::EndProcess();
      break;
    case UnmapNotify: host.mapped = false; break;
    case MapNotify: host.mapped = true; break;
    default: break;
  }
}

void CheckForEnd() {
  if (endRequested) platform::EndProcess();
}

void AfterPresent() {
  CheckForEnd();
  const auto delay = std::chrono::microseconds(host.options.delayMicroseconds);
  auto now = Clock::now();
  if (!host.paced) {
    host.paced = true;
    host.nextFrame = now;
  }
  host.nextFrame += delay;
  // A late frame is not made up for with a burst of quick ones.
  if (host.nextFrame < now) host.nextFrame = now;
  for (;;) {
    now = Clock::now();
    const bool resized =
        host.width != host.loadedWidth || host.height != host.loadedHeight;
    if (resized && now - host.lastResize >= kResizeSettle) Restart();
    // Until a new size has settled, the frames go on at the old one.
    if (host.mapped && now >= host.nextFrame) break;
    auto until = host.mapped ? host.nextFrame : now + std::chrono::seconds(1);
    if (resized) until = std::min(until, host.lastResize + kResizeSettle);
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    WaitForInput(int(std::clamp<long long>(wait, 0, 1000)));
  }
}

}  // namespace linux_host
