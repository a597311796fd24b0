// Running xscreensaver-getimage (see image_helper.h). The helper runs in a
// process group of its own, with our X connection's pixmap named on its
// command line; the group is killed when the time is up or when a signal
// ends the saver meanwhile (module_signals.h).
#include "platform/linux/image_helper.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/linux/module_signals.h"
#include "platform/linux/x11/session.h"

extern char** environ;

namespace linux_image_helper {
namespace {

constexpr char kHelperName[] = "xscreensaver-getimage";

#ifndef GYROSAV_PREFIX_LIBEXEC
#define GYROSAV_PREFIX_LIBEXEC "/usr/local/libexec"
#endif

// Where XScreenSaver keeps its display modes: Debian's and other
// distributions' folders, and the one beside our own installation.
constexpr const char* kHelperFolders[] = {
    "/usr/libexec/xscreensaver",
    "/usr/lib/xscreensaver",
    GYROSAV_PREFIX_LIBEXEC "/xscreensaver",
};

bool IsProgram(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

bool HasProperty(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has =
      XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                         0, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      type != None;
  if (data) XFree(data);
  return has;
}

void Say(const char* what) {
  std::fprintf(stderr, "gyrosav: %s; turning the saver's own picture\n", what);
}

// The environment for the helper: ours, with the helper's own folder first
// on PATH, so that it finds its companions (xscreensaver-getimage-file) as
// it does when the daemon starts it.
std::vector<std::string> HelperEnvironment(const std::string& helper) {
  const std::string folder = helper.substr(0, helper.rfind('/'));
  std::vector<std::string> variables;
  bool hadPath = false;
  for (char** variable = environ; *variable; ++variable) {
    std::string text = *variable;
    if (text.rfind("PATH=", 0) == 0) {
      text = "PATH=" + folder + ":" + text.substr(5);
      hadPath = true;
    }
    variables.push_back(std::move(text));
  }
  if (!hadPath) variables.push_back("PATH=" + folder + ":/usr/bin:/bin");
  return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The helper's exit status, or -1 when it was killed for its time.
int WaitFor(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      linux_signals::SetHelperGroup(0);
      return done == child && WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      linux_signals::SetHelperGroup(0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool XScreenSaverRuns(Display* display) {
  const Window root = linux_x11::RootId();
  if (!HasProperty(display, root, "_SCREENSAVER_STATUS")) return false;
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
    return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i)
    found = HasProperty(display, children[i], "_SCREENSAVER_VERSION");
  if (children) XFree(children);
  return found;
}

std::string Find() {
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string folder = list.substr(start, end - start);
      // Only absolute folders: a relative one would depend on where the
      // daemon happened to start us.
      if (!folder.empty() && folder[0] == '/' &&
          IsProgram(folder + "/" + kHelperName))
        return folder + "/" + kHelperName;
      start = end + 1;
    }
  }
  for (const char* folder : kHelperFolders) {
    const std::string path = std::string(folder) + "/" + kHelperName;
    if (IsProgram(path)) return path;
  }
  return {};
}

bool Read(Window window, soft::Surface& into) {
  const std::string helper = Find();
  if (helper.empty()) {
    Say("no xscreensaver-getimage found");
    return false;
  }
  Display* display = linux_x11::Connection();
  const int screen = linux_x11::ScreenNumber();
  const Pixmap pixmap = XCreatePixmap(
      display, linux_x11::RootId(), unsigned(into.width), unsigned(into.height),
      unsigned(DefaultDepth(display, screen)));
  // What the helper leaves around a picture of other proportions is the
  // saver's black.
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));
  XFillRectangle(display, pixmap, gc, 0, 0, unsigned(into.width),
                 unsigned(into.height));
  XFreeGC(display, gc);
  XSync(display, False);

  char windowText[24], pixmapText[24];
  std::snprintf(windowText, sizeof windowText, "0x%lx", window);
  std::snprintf(pixmapText, sizeof pixmapText, "0x%lx", pixmap);
  std::vector<std::string> words = {helper, windowText, pixmapText};
  std::vector<std::string> variables = HelperEnvironment(helper);
  std::vector<char*> argv = Pointers(words), envp = Pointers(variables);

  // Its own process group, so that a kill reaches what it starts too; its
  // output is of no use to the daemon's log, its complaints are.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  pid_t child = 0;
  // The group is known to the signal handler before the helper can run.
  linux_signals::SetEndSignalsBlocked(true);
  const int spawned = posix_spawn(&child, helper.c_str(), &actions, &attributes,
                                  argv.data(), envp.data());
  if (spawned == 0) linux_signals::SetHelperGroup(child);
  linux_signals::SetEndSignalsBlocked(false);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  bool read = false;
  if (spawned != 0) {
    Say("xscreensaver-getimage cannot be started");
  } else if (const int status = WaitFor(child); status < 0) {
    Say("xscreensaver-getimage took too long");
  } else if (status != 0) {
    Say("xscreensaver-getimage failed");
  } else {
    read = linux_x11::ReadDrawable(pixmap, 0, 0, into);
    if (!read) Say("the picture of xscreensaver-getimage cannot be read");
  }
  XFreePixmap(display, pixmap);
  XSync(display, False);
  return read;
}

}  // namespace linux_image_helper
