// Module mode's host: the command line, the end signals, the pace and the
// restart at a new size (see module_host.h).
#include "platform/linux/module_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/common/steady_clock.h"
#include "platform/linux/module_picture.h"
#include "platform/linux/module_signals.h"
#include "platform/linux/x11/session.h"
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
};

HostState host;

// The program's name and its arguments, as main received them.
std::vector<std::string>& CommandLineWords() {
  static std::vector<std::string> words;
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
  linux_signals::InstallEndSignals();
}

// Runs the program again from the start, in the same process, so that the
// saver loads at the window's new size; the daemon sees the same pid.
[[noreturn]] void Restart() {
  std::vector<std::string> words = CommandLineWords();
  if (words.empty()) words.emplace_back("gyrosav");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  linux_signals::SetEndSignalsBlocked(true);
  linux_x11::CloseConnection();
  execve("/proc/self/exe", argv.data(), environ);
  // Without /proc, the program by the name it was started with.
  execvp(argv[0], argv.data());
  std::fputs("gyrosav: cannot start again at the window's new size\n", stderr);
  _exit(1);
}

// Sleeps until the server sends something, a signal comes or the time is
// up, then handles what came.
void WaitForInput(int timeoutMilliseconds) {
  Display* display = linux_x11::Connection();
  const int wake = linux_signals::WakeDescriptor();
  pollfd descriptors[2] = {{ConnectionNumber(display), POLLIN, 0},
                           {wake, POLLIN, 0}};
  if (XPending(display) == 0)
    poll(descriptors, wake >= 0 ? 2 : 1, timeoutMilliseconds);
  linux_signals::DrainWake();
  CheckForEnd();
  XPending(display);  // reads what arrived
  platform::PumpMessages();
}

}  // namespace

void KeepCommandLine(int count, char** words) {
  std::vector<std::string>& kept = CommandLineWords();
  kept.clear();
  for (int i = 0; i < count && words && words[i]; ++i)
    kept.emplace_back(words[i]);
}

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> words = CommandLineWords();
  if (!words.empty()) words.erase(words.begin());
  return words;
}

const linux_module::ModuleOptions* Module() {
  if (!host.decided) Decide();
  return host.hosted ? &host.options : nullptr;
}

int DesktopWidth() { return host.loadedWidth; }

int DesktopHeight() { return host.loadedHeight; }

void ReadDesktop(soft::Surface& into) {
  if (into.width != host.loadedWidth || into.height != host.loadedHeight)
    into = soft::Surface(host.loadedWidth, host.loadedHeight);
  linux_picture::ReadPicture(host.options, host.window, into);
}

namespace {

const char* VisualClassName(int visualClass) {
  switch (visualClass) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    default: return "unknown";
  }
}

// Frames go to TrueColor windows of any depth; anything else would take
// them wrongly or refuse them, and the saver would run on unseen.
void CheckDrawable(Window window, const XWindowAttributes& attributes) {
  char text[160];
  if (attributes.c_class == InputOnly) {
    std::snprintf(text, sizeof text,
                  "gyrosav: window 0x%lx is InputOnly: there is nothing to "
                  "draw on\n",
                  window);
    Exit(1, text, stderr);
  }
  const int visualClass = attributes.visual ? attributes.visual->c_class : -1;
  if (visualClass != TrueColor) {
    std::snprintf(text, sizeof text,
                  "gyrosav: window 0x%lx has a %s visual; gyrosav draws only "
                  "on TrueColor\n",
                  window, VisualClassName(visualClass));
    Exit(1, text, stderr);
  }
}

}  // namespace

Window AdoptHostWindow(int* width, int* height, Visual** visual, int* depth) {
  Display* display = linux_x11::Connection();
  host.window = host.options.target == linux_module::Target::Root
                    ? linux_x11::RootId()
                    : host.options.window;
  const unsigned long errorsBefore = linux_x11::ErrorCount();
  XWindowAttributes attributes{};
  const Status known = XGetWindowAttributes(display, host.window, &attributes);
  // Size, exposures and destruction only: the daemon owns the input.
  if (known)
    XSelectInput(display, host.window, StructureNotifyMask | ExposureMask);
  XSync(display, False);
  if (!known || linux_x11::ErrorCount() != errorsBefore) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "gyrosav: there is no window 0x%lx to draw on\n",
                  host.window);
    Exit(1, text, stderr);
  }
  CheckDrawable(host.window, attributes);
  host.width = host.loadedWidth = attributes.width;
  host.height = host.loadedHeight = attributes.height;
  host.mapped = attributes.map_state != IsUnmapped;
  *width = attributes.width;
  *height = attributes.height;
  *visual = attributes.visual;
  *depth = attributes.depth;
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

const char* FatalErrorText() {
  if (std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      return "gyrosav: out of memory\n";
    } catch (const std::system_error&) {
      return "gyrosav: the system refused a resource (a thread or a lock)\n";
    } catch (const std::length_error&) {
      return "gyrosav: the window is too large for the saver\n";
    } catch (...) {
      return "gyrosav: an unexpected fault\n";
    }
  }
  return "gyrosav: a faulty setting, or a window too large to lay out\n";
}

void CheckForEnd() {
  if (linux_signals::EndSignal()) platform::EndProcess();
}

void AfterPresent(linux_x11::PacedPresenter& frames) {
  // A frame is out: a signal from now on ends the saver through the pump.
  linux_signals::StartDrawing();
  CheckForEnd();
  for (;;) {
    const Clock::time_point now = Clock::now();
    const bool resized =
        host.width != host.loadedWidth || host.height != host.loadedHeight;
    if (resized && now - host.lastResize >= kResizeSettle) Restart();
    // Until a new size has settled, the frames go on at the old one.
    if (host.mapped && frames.Due(platform::common::MicrosecondsOf(now))) break;
    auto until = host.mapped
                     ? now + std::chrono::microseconds(frames.WaitMicroseconds(
                                 platform::common::MicrosecondsOf(now)))
                     : now + std::chrono::seconds(1);
    if (resized) until = std::min(until, host.lastResize + kResizeSettle);
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    WaitForInput(int(std::clamp<long long>(wait, 0, 1000)));
  }
}

}  // namespace linux_host
