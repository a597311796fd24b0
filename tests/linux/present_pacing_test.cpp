// The program's frames at the display's pace, watched from outside on
// Xvfb, whose Present extension runs at 60 Hz: a second client takes the
// Present completions of the saver's window. "gyrosav /s" and module mode
// complete their frames at consecutive refreshes and never two at one;
// --delay asks for every second refresh and gets it; "/s" still ends at
// once on a key and on a pointer move. A window that another client
// covers and uncovers shows the saver's frame again within a frame.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/extensions/Xpresent.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/linux/x_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Start(const std::vector<std::string>& words,
            const std::vector<std::string>& extraEnvironment) {
  // The test's environment, less what the saver must not see and what
  // the extra entries give.
  auto overridden = [&](const std::string& entry) {
    if (entry.rfind("XSCREENSAVER_WINDOW=", 0) == 0) return true;
    for (const std::string& extra : extraEnvironment)
      if (entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0)
        return true;
    return false;
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (!overridden(*entry)) environment.push_back(*entry);
  for (const std::string& entry : extraEnvironment)
    environment.push_back(entry);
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
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) !=
      0)
    pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Seconds until the process ended, waited for at most `limit`; -1 if it
// had not (it is then ended).
double SecondsToEnd(pid_t pid, double limit) {
  const auto start = Clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - start > std::chrono::duration<double>(limit)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Completions of frames presented to one window, as another client sees
// them.
class Completions {
 public:
  Completions(Display* display, ::Window window)
      : display_(display), window_(window) {
    int event = 0, error = 0;
    present_ = XPresentQueryExtension(display, &opcode_, &event, &error);
    if (present_)
      XPresentSelectInput(display, window, PresentCompleteNotifyMask);
    XSync(display, False);
  }
  bool Offered() const { return present_; }

  // The refreshes (MSC) at which frames completed, taken until `count`
  // have come or `seconds` have passed.
  std::vector<std::uint64_t> Take(std::size_t count, double seconds) {
    std::vector<std::uint64_t> refreshes;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (refreshes.size() < count && Clock::now() < deadline) {
      while (XPending(display_) > 0 && refreshes.size() < count) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != GenericEvent || event.xcookie.extension != opcode_ ||
            !XGetEventData(display_, &event.xcookie))
          continue;
        const auto* complete =
            static_cast<const XPresentCompleteNotifyEvent*>(event.xcookie.data);
        if (event.xcookie.evtype == PresentCompleteNotify &&
            complete->window == window_)
          refreshes.push_back(complete->msc);
        XFreeEventData(display_, &event.xcookie);
      }
      pollfd wait{ConnectionNumber(display_), POLLIN, 0};
      poll(&wait, 1, 10);
    }
    return refreshes;
  }

 private:
  Display* display_;
  ::Window window_;
  int opcode_ = 0;
  bool present_ = false;
};

// The steps from one completion to the next, and how often each came.
std::map<std::uint64_t, int> Steps(const std::vector<std::uint64_t>& mscs) {
  std::map<std::uint64_t, int> steps;
  for (std::size_t i = 1; i < mscs.size(); ++i) ++steps[mscs[i] - mscs[i - 1]];
  return steps;
}

std::string Describe(const std::map<std::uint64_t, int>& steps) {
  std::string text;
  for (auto [step, count] : steps)
    text += std::to_string(step) + ": " + std::to_string(count) + "  ";
  return text;
}

// Under the sanitizers the program draws too slowly to make every refresh:
// there only the rule that no frame comes sooner is held.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kDrawsInTime = false;
#else
constexpr bool kDrawsInTime = true;
#endif

// Frames every `refreshes` refreshes: never sooner, and mostly exactly
// (a loaded machine may miss some).
void ExpectPace(const std::vector<std::uint64_t>& mscs,
                std::uint64_t refreshes) {
  ASSERT_GE(mscs.size(), 20u) << "frames completed";
  const std::map<std::uint64_t, int> steps = Steps(mscs);
  EXPECT_GE(steps.begin()->first, refreshes)
      << "no frame sooner; steps " << Describe(steps);
  if (!kDrawsInTime) return;
  int most = 0;
  std::uint64_t common = 0;
  for (auto [step, count] : steps)
    if (count > most) most = count, common = step;
  EXPECT_EQ(common, refreshes) << "steps " << Describe(steps);
  EXPECT_GE(steps.count(refreshes) ? steps.at(refreshes) : 0,
            int(mscs.size() - 1) / 2)
      << "steps " << Describe(steps);
}

// A settings folder for "/s", removed at the end.
class SettingsFolder {
 public:
  SettingsFolder() {
    char name[] = "/tmp/present_pacing.XXXXXX";
    folder_ = mkdtemp(name) ? name : "";
    std::ofstream(folder_ + "/gyrosav.ini")
        << "[screen]\nmax=90\nmin=90\nspeed=2\nthreed=1\n";
  }
  ~SettingsFolder() {
    std::remove((folder_ + "/gyrosav.ini").c_str());
    std::remove((folder_ + "/gyrosav.lock").c_str());
    rmdir(folder_.c_str());
  }
  // The settings file, and an instance claim of its own: other tests'
  // savers may run beside it.
  std::vector<std::string> Entries() const {
    return {"XDG_CONFIG_HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_};
  }

 private:
  std::string folder_;
};

// The saver's full-screen window, once it is viewable (within 10 s).
::Window SaverWindow(x11_test::Client& user) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    for (::Window window : user.Stack()) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(user.display(), window, &attributes) &&
          attributes.override_redirect && attributes.map_state == IsViewable &&
          attributes.width == user.width())
        return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

enum class Input { Key, Move };

TEST(PresentPacing, SaverFramesCompleteAtConsecutiveRefreshesAndInputEndsIt) {
  for (Input input : {Input::Key, Input::Move}) {
    SCOPED_TRACE(input == Input::Key ? "ended by a key" : "ended by a move");
    x11_test::Client user;
    user.MovePointer(100, 100);
    SettingsFolder settings;
    const pid_t saver = Start({GYROSAV_PROGRAM, "/s"}, settings.Entries());
    ASSERT_GT(saver, 0);
    const ::Window window = SaverWindow(user);
    ASSERT_NE(window, 0u) << "the saver's window shows";
    Completions completions(user.display(), window);
    ASSERT_TRUE(completions.Offered()) << "Xvfb offers Present";
    ExpectPace(completions.Take(90, 10), 1);
    if (input == Input::Key) {
      user.Key(XK_a, true);
      user.Key(XK_a, false);
    } else {
      user.MovePointer(101, 100);
    }
    const double took = SecondsToEnd(saver, 5);
    EXPECT_GE(took, 0) << "the saver ended";
    EXPECT_LT(took, 0.5) << "at once";
  }
}

// A window of the test's own, as a daemon makes one: black background, or
// none (an exposed part then keeps what was over it).
::Window HostWindow(Display* display, int width, int height, bool background) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
  const ::Window window =
      XCreateWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                    unsigned(height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, background ? CWBackPixel : 0, &attributes);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

std::string Hex(::Window window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

TEST(PresentPacing, ModuleModeKeepsTheDelayInWholeRefreshes) {
  struct Case {
    const char* delay;
    std::uint64_t refreshes;
  };
  for (const Case& c : {Case{"16667", 1}, Case{"33333", 2}}) {
    SCOPED_TRACE(std::string("--delay ") + c.delay);
    x11_test::Client user;
    const ::Window window = HostWindow(user.display(), 320, 240, true);
    Completions completions(user.display(), window);
    const pid_t saver =
        Start({GYROSAV_PROGRAM, "--window-id", Hex(window), "--delay", c.delay,
               "--min", "90", "--max", "90"},
              {});
    ASSERT_GT(saver, 0);
    ExpectPace(completions.Take(60, 10), c.refreshes);
    kill(saver, SIGTERM);
    EXPECT_GE(SecondsToEnd(saver, 5), 0);
    XDestroyWindow(user.display(), window);
  }
}

// A picture of one colour, for --image: every pixel of a frame is then
// that colour or black.
constexpr std::uint32_t kPicture = 0x3070B0;
constexpr std::uint32_t kCover = 0xFF00FF;

std::string SolidPicture() {
  const std::string path = "/tmp/present_pacing_picture.ppm";
  std::ofstream file(path, std::ios::binary);
  file << "P6\n64 48\n255\n";
  for (int i = 0; i < 64 * 48; ++i)
    file << char(kPicture >> 16) << char((kPicture >> 8) & 0xFF)
         << char(kPicture & 0xFF);
  return path;
}

struct Census {
  int picture = 0, black = 0, other = 0;
};

Census Count(Display* display, ::Window window, int width, int height) {
  Census census;
  XImage* image = XGetImage(display, window, 0, 0, unsigned(width),
                            unsigned(height), AllPlanes, ZPixmap);
  if (!image) return census;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = XGetPixel(image, x, y) & 0xFFFFFF;
      (pixel == kPicture ? census.picture
       : pixel == 0      ? census.black
                         : census.other) += 1;
    }
  XDestroyImage(image);
  return census;
}

TEST(PresentPacing, AnUncoveredWindowShowsTheFrameAgainWithinAFrame) {
  x11_test::Client user;
  const int width = 320, height = 240;
  // No background: what the cover leaves stays until the saver repairs it.
  const ::Window window = HostWindow(user.display(), width, height, false);
  Completions completions(user.display(), window);
  const std::string picture = SolidPicture();
  const pid_t saver =
      Start({GYROSAV_PROGRAM, "--window-id", Hex(window), "--image", picture,
             "--min", "50", "--max", "50", "--speed", "3"},
            {});
  ASSERT_GT(saver, 0);
  ASSERT_GE(completions.Take(10, 10).size(), 10u) << "frames come";

  // Another client's window over the whole of it, then gone again.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = kCover;
  attributes.override_redirect = True;
  const ::Window cover = XCreateWindow(
      other, DefaultRootWindow(other), 0, 0, unsigned(width), unsigned(height),
      0, CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWOverrideRedirect, &attributes);
  XMapRaised(other, cover);
  XSync(other, False);
  completions.Take(3, 2);
  // Read through the same connection right behind the unmap, before the
  // saver can have answered its exposure.
  XUnmapWindow(other, cover);
  const Census uncovered = Count(other, window, width, height);
  EXPECT_GT(uncovered.other, width * height / 4)
      << "the cover's pixels stay where nothing repairs them";

  // One frame may have been on its way already; the next repairs.
  ASSERT_EQ(completions.Take(2, 5).size(), 2u);
  const Census repaired = Count(user.display(), window, width, height);
  EXPECT_EQ(repaired.other, 0) << "nothing of the cover is left";
  EXPECT_GT(repaired.picture, 0) << "the frame shows the picture";
  EXPECT_GT(repaired.black, 0) << "on black";

  XDestroyWindow(other, cover);
  XCloseDisplay(other);
  kill(saver, SIGTERM);
  EXPECT_GE(SecondsToEnd(saver, 5), 0);
  std::remove(picture.c_str());
}

}  // namespace
