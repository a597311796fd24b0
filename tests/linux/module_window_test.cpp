// The saver in module mode on windows of another depth or class, each on
// an Xvfb of its own: a depth-32 (ARGB) window on a 24-bit screen gets
// frames, opaque; so do the screen's own windows and the roots of 16- and
// 30-bit screens. A window that takes no frames (InputOnly, a DirectColor
// visual, the PseudoColor root of an 8-bit screen) and a server that goes
// away mid-run end the saver with code 1 and one line on stderr that says
// why.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/linux/x_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

enum class Host { Root, OwnVisual, Argb, NoOutput, DirectVisual };
enum class Then { Draws, Says, ServerGoes };

struct WindowCase {
  const char* name;
  const char* screen;
  Host host;
  Then then;
  const char* said;  // a part of the line, where one is expected
};

// clang-format off
const WindowCase kCases[] = {
    {"a depth-32 window on a 24-bit screen", "320x240x24", Host::Argb,        Then::Draws,      nullptr},
    {"a window of the screen's visual",      "320x240x24", Host::OwnVisual,      Then::Draws,      nullptr},
    {"the root of a 16-bit screen",          "320x240x16", Host::Root,        Then::Draws,      nullptr},
    {"the root of a 30-bit screen",          "320x240x30", Host::Root,        Then::Draws,      nullptr},
    {"an InputOnly window",                  "320x240x24", Host::NoOutput,   Then::Says,       "InputOnly"},
    {"a DirectColor window",                 "320x240x24", Host::DirectVisual, Then::Says,       "DirectColor"},
    {"the root of an 8-bit screen",          "320x240x8",  Host::Root,        Then::Says,       "PseudoColor"},
    {"the X server gone",                    "320x240x24", Host::OwnVisual,      Then::ServerGoes, "lost the connection to the X server"},
};
// clang-format on

// A window of the host's kind, mapped, black (transparent black where it
// has an alpha channel); the root for Host::Root.
::Window HostWindow(Display* display, Host host) {
  const int screen = DefaultScreen(display);
  const ::Window root = RootWindow(display, screen);
  if (host == Host::Root) return root;
  XSetWindowAttributes attributes{};
  ::Window window = 0;
  if (host == Host::NoOutput) {
    window = XCreateWindow(display, root, 0, 0, 200, 150, 0, 0, InputOnly,
                           CopyFromParent, 0, &attributes);
  } else {
    XVisualInfo info{};
    const int depth = host == Host::Argb ? 32 : DefaultDepth(display, screen);
    const int visualClass =
        host == Host::DirectVisual ? DirectColor : TrueColor;
    if (!XMatchVisualInfo(display, screen, depth, visualClass, &info)) return 0;
    attributes.colormap =
        XCreateColormap(display, root, info.visual, AllocNone);
    window = XCreateWindow(
        display, root, 0, 0, 200, 150, 0, depth, InputOutput, info.visual,
        CWColormap | CWBorderPixel | CWBackPixel, &attributes);
  }
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

struct Saver {
  pid_t pid = 0;
  int errors = -1;  // the read end of its stderr
};

Saver Start(::Window window) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", window);
  const char* argv[] = {GYROSAV_PROGRAM, "--window-id", id,     "--min", "90",
                        "--max",         "90",          nullptr};
  int pipeEnds[2];
  Saver saver;
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return saver;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  unsetenv("XSCREENSAVER_WINDOW");
  if (posix_spawn(&saver.pid, GYROSAV_PROGRAM, &actions, nullptr,
                  const_cast<char* const*>(argv), environ) != 0)
    saver.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  saver.errors = pipeEnds[0];
  return saver;
}

// Its exit code once it has ended within `seconds`, else -1 (and it is
// ended). Its stderr goes to `said`.
int EndOf(Saver& saver, double seconds, std::string* said) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(saver.pid, &status, WNOHANG)) == 0 &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended == 0) {
    kill(saver.pid, SIGKILL);
    waitpid(saver.pid, &status, 0);
    status = -1;
  }
  char buffer[512];
  ssize_t got;
  while ((got = read(saver.errors, buffer, sizeof buffer)) > 0)
    said->append(buffer, std::size_t(got));
  close(saver.errors);
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The window's pixels as the server holds them.
std::vector<unsigned long> ReadWindow(Display* display, ::Window window,
                                      int* width, int* height) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  *width = attributes.width;
  *height = attributes.height;
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
      pixels.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return pixels;
}

// Waits up to 20 s until an eighth of the window differs from what it
// showed before the saver; with `opaque`, every pixel must then have the
// alpha of a depth-32 visual at 0xFF.
testing::AssertionResult Draws(Display* display, ::Window window,
                               const std::vector<unsigned long>& before,
                               bool opaque) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  std::size_t changed = 0;
  while (Clock::now() < deadline) {
    int width, height;
    const std::vector<unsigned long> now =
        ReadWindow(display, window, &width, &height);
    changed = 0;
    std::size_t transparent = 0;
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
      changed += now[i] != before[i];
      transparent += (now[i] >> 24) != 0xFF;
    }
    if (changed * 8 >= now.size()) {
      if (opaque && transparent > 0)
        return testing::AssertionFailure()
               << transparent << " pixels of the frame are not opaque";
      return testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return testing::AssertionFailure()
         << "no frame in 20 s: " << changed << " pixels changed";
}

void RunCase(const WindowCase& test) {
  x11_test::PrivateServer server(test.screen);
  // Closed before the server is made to go, or Xlib would end the test.
  auto user = std::make_unique<x11_test::Client>();
  Display* display = user->display();
  // The picture that --window-id turns: the root as it shows.
  user->PaintRoot([](int x, int y) {
    return std::uint32_t(x * 0x030507 + y * 0x070503) | 0x404040;
  });
  const ::Window window = HostWindow(display, test.host);
  ASSERT_NE(window, 0u) << "the screen offers the window's visual";
  int width = 0, height = 0;
  const std::vector<unsigned long> before =
      test.host == Host::NoOutput
          ? std::vector<unsigned long>()
          : ReadWindow(display, window, &width, &height);

  Saver saver = Start(window);
  ASSERT_GT(saver.pid, 0) << "gyrosav starts";
  std::string said;
  if (test.then == Then::Says) {
    EXPECT_EQ(EndOf(saver, 10, &said), 1) << said;
  } else {
    EXPECT_TRUE(Draws(display, window, before, test.host == Host::Argb));
    if (test.then == Then::ServerGoes) {
      // The window outlives the test's connection, which would otherwise
      // destroy it on closing (and the saver would end on that first).
      XSetCloseDownMode(display, RetainPermanent);
      user.reset();
      server.Kill();
      EXPECT_EQ(EndOf(saver, 10, &said), 1) << said;
    } else {
      kill(saver.pid, SIGTERM);
      EndOf(saver, 10, &said);
      EXPECT_EQ(said, "") << "nothing said while it draws";
    }
  }
  if (test.said) {
    EXPECT_EQ(said.rfind("gyrosav: ", 0), 0u) << said;
    EXPECT_NE(said.find(test.said), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  }
}

TEST(ModuleWindow, DrawsOnWhatTakesFramesAndSaysWhyOtherwise) {
  for (const WindowCase& test : kCases) {
    SCOPED_TRACE(test.name);
    RunCase(test);
  }
}

}  // namespace
