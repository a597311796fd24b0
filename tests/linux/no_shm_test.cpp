// A server that offers no MIT-SHM (as over a forwarded connection): the
// platform finds out and presents every frame with plain XPutImage.
// Starts its own Xvfb without the extension, before the platform's
// connection is first opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/x11_session.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

extern char** environ;

namespace {

class ServerWithoutSharedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb",      "-displayfd", "3",          "-screen",
                          "0",         "320x200x24", "-extension", "MIT-SHM",
                          "-nolisten", "tcp",        "-noreset",   nullptr};
    int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr,
                               const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    ASSERT_EQ(spawned, 0) << "Xvfb starts";
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 &&
           c != '\n')
      number += c;
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb tells its display number";
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void TearDown() override {
    linux_x11::CloseConnection();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  pid_t server_ = 0;
};

TEST_F(ServerWithoutSharedMemory, FramesStillReachTheScreen) {
  EXPECT_FALSE(linux_x11::SharedMemoryInUse());
  x11_test::Client user;
  platform::ScreenWindowHandlers handlers{};
  platform::Hwnd window = platform::LoadScreenWindow(handlers);
  platform::ShowScreenWindow(window);

  soft::Surface frame(user.width() + 1, user.height() + 1);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      frame.at(x, y) = std::uint32_t(x * 0x010203 + y * 0x030201) & 0xFFFFFF;
  platform::Hdc source = soft::CreateDeviceDC(&frame);
  platform::Hdc windowDC = platform::GetDC(window);
  platform::BitBlt(windowDC, 0, 0, frame.width, frame.height, source, 0, 0,
                   platform::kSrcCopy);
  EXPECT_EQ(platform::ReleaseDC(window, windowDC), 1);
  platform::DeleteDC(source);

  soft::Surface screen = user.ReadScreen();
  int wrong = 0;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x)
      wrong += screen.at(x, y) != frame.at(x, y);
  EXPECT_EQ(wrong, 0) << "every pixel of the screen shows the frame";
}

}  // namespace
