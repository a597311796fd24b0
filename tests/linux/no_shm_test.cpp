// A server that offers no MIT-SHM (as over a forwarded connection): the
// platform finds out and presents every frame with plain XPutImage.
// Starts its own Xvfb without the extension, before the platform's
// connection is first opened.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/x11/session.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

class ServerWithoutSharedMemory : public ::testing::Test {
 protected:
  void TearDown() override { linux_x11::CloseConnection(); }
  x11_test::PrivateServer server_{"320x200x24", {"-extension", "MIT-SHM"}};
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
  // The pump after a frame waits until the display has shown it.
  platform::PumpMessages();
  platform::DeleteDC(source);

  soft::Surface screen = user.ReadScreen();
  int wrong = 0;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x)
      wrong += screen.at(x, y) != frame.at(x, y);
  EXPECT_EQ(wrong, 0) << "every pixel of the screen shows the frame";
}

}  // namespace
