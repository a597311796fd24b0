// "gyrosav /s" on a server without Present (here one whose Present the
// program is told not to use): its frames come at most one every module
// mode's default delay, 16667 us, the pump after each waiting for that;
// input that comes meanwhile still reaches the handlers from that pump.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/keysym.h>

#include <chrono>
#include <vector>

#include "platform/linux/x11/session.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<int> keys;
void OnKeyDown(int key, int) { keys.push_back(key); }

TEST(TimedPacing, WithoutPresentFramesComeAtTheDefaultDelay) {
  linux_x11::AllowPresent(false);
  x11_test::Client user;
  platform::ScreenWindowHandlers handlers{nullptr, OnKeyDown, nullptr, nullptr};
  platform::Hwnd window = platform::LoadScreenWindow(handlers);
  platform::ShowScreenWindow(window);

  soft::Surface pixel(1, 1, 0x00FFFFFF);
  platform::Hdc source = soft::CreateDeviceDC(&pixel);
  constexpr int kFrames = 12;
  const auto start = Clock::now();
  for (int frame = 0; frame < kFrames; ++frame) {
    pixel.at(0, 0) = 0x00010101u * std::uint32_t(frame + 1);
    platform::Hdc windowDC = platform::GetDC(window);
    platform::BitBlt(windowDC, frame, 0, 1, 1, source, 0, 0,
                     platform::kSrcCopy);
    platform::ReleaseDC(window, windowDC);
    if (frame == kFrames / 2) {
      user.Key(XK_a, true);
      user.Key(XK_a, false);
      EXPECT_TRUE(keys.empty());
    }
    platform::PumpMessages();
    if (frame == kFrames / 2) {
      EXPECT_EQ(keys.size(), 1u) << "the key came within the wait";
    }
  }
  const auto took = Clock::now() - start;
  platform::DeleteDC(source);
  // The pump after the last frame waits for the slot of the next.
  EXPECT_GE(took, std::chrono::microseconds(kFrames * 16'667 - 1'000));
  EXPECT_EQ(user.ReadScreen().at(kFrames - 1, 0), 0x000C0C0Cu)
      << "the last frame shows";
}

}  // namespace
