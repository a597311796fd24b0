// What the X11 platform costs per frame at the screen's size: one present
// of a canvas one pixel larger than the screen each way (GetDC, BitBlt,
// ReleaseDC, until the server has put it on the screen) with MIT-SHM and
// with plain XPutImage; the snapshot of the desktop; an empty
// pump; and a memcpy of the canvas as the machine's own limit.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/linux/x11/session.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

template <typename Body>
double Each(int times, Body body) {
  body();  // warm up
  auto start = Clock::now();
  for (int i = 0; i < times; ++i) body();
  return Milliseconds(Clock::now() - start) / times;
}

}  // namespace

int main() {
  const int width = linux_x11::ScreenWidth(),
            height = linux_x11::ScreenHeight();
  const int canvasWidth = width + (width % 2 == 0),
            canvasHeight = height + (height % 2 == 0);
  std::printf("screen %d x %d, canvas %d x %d, MIT-SHM offered: %s\n", width,
              height, canvasWidth, canvasHeight,
              linux_x11::SharedMemoryInUse() ? "yes" : "no");

  {
    double snapshot = Each(10, [&] {
      platform::Hdc display = platform::CreateDCA("DISPLAY", "", "", nullptr);
      platform::Hdc copy = platform::CreateCompatibleDC(display);
      platform::Hbitmap bitmap =
          platform::CreateCompatibleBitmap(display, width, height);
      platform::Hgdiobj previous = platform::SelectObject(copy, bitmap);
      platform::BitBlt(copy, 0, 0, width, height, display, 0, 0,
                       platform::kSrcCopy);
      platform::SelectObject(copy, previous);
      platform::DeleteObject(bitmap);
      platform::DeleteDC(copy);
      platform::DeleteDC(display);
    });
    auto start = Clock::now();
    soft::Surface picture;
    linux_x11::ReadRootWindow(picture);
    double first = Milliseconds(Clock::now() - start);
    double read = Each(10, [&] { linux_x11::ReadRootWindow(picture); });
    std::printf(
        "snapshot (CreateDCA, BitBlt of the screen, DeleteDC): %.2f ms; reading "
        "the root window: %.2f ms the first time, %.2f ms again\n",
        snapshot, first, read);
  }
  linux_x11::AllowSharedMemory(true);

  platform::ScreenWindowHandlers handlers{};
  platform::Hwnd window = platform::LoadScreenWindow(handlers);
  platform::ShowScreenWindow(window);

  platform::Hdc display = platform::CreateDCA("DISPLAY", "", "", nullptr);
  platform::Hdc canvas = platform::CreateCompatibleDC(display);
  platform::Hbitmap bitmap =
      platform::CreateCompatibleBitmap(display, canvasWidth, canvasHeight);
  platform::Hgdiobj previous = platform::SelectObject(canvas, bitmap);
  platform::DeleteDC(display);

  for (bool shared : {true, false}) {
    linux_x11::AllowSharedMemory(shared);
    const int frames = 200;
    auto present = [&] {
      platform::Hdc windowDC = platform::GetDC(window);
      platform::BitBlt(windowDC, 0, 0, canvasWidth, canvasHeight, canvas, 0, 0,
                       platform::kSrcCopy);
      platform::ReleaseDC(window, windowDC);
    };
    present();
    XSync(linux_x11::Connection(), False);
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) present();
    XSync(linux_x11::Connection(), False);
    double each = Milliseconds(Clock::now() - start) / frames;
    // The BitBlt into the window's surface alone, and the release alone,
    // to tell our copy from the trip to the server.
    double blit = Each(frames, [&] {
      platform::Hdc windowDC = platform::GetDC(window);
      platform::BitBlt(windowDC, 0, 0, canvasWidth, canvasHeight, canvas, 0, 0,
                       platform::kSrcCopy);
      soft::DeleteDC(windowDC);
    });
    start = Clock::now();
    for (int i = 0; i < frames; ++i)
      platform::ReleaseDC(window, platform::GetDC(window));
    XSync(linux_x11::Connection(), False);
    double release = Milliseconds(Clock::now() - start) / frames;
    // In the saver a frame's drawing lies between two presents and the
    // server copies meanwhile: the release with the server idle.
    double idle = 0;
    for (int i = 0; i < 50; ++i) {
      platform::Hdc windowDC = platform::GetDC(window);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      auto begin = Clock::now();
      platform::ReleaseDC(window, windowDC);
      idle += Milliseconds(Clock::now() - begin) / 50;
    }
    std::printf(
        "present (%s): %.2f ms per frame back to back (BitBlt into the window "
        "%.2f ms, ReleaseDC %.2f ms); ReleaseDC with the server idle %.2f ms\n",
        shared ? "MIT-SHM" : "XPutImage", each, blit, release, idle);
  }

  double pump = Each(100000, [] { platform::PumpMessages(); }) * 1000.0;
  std::printf("empty PumpMessages: %.3f us\n", pump);

  std::vector<std::uint32_t> from(std::size_t(canvasWidth) * canvasHeight, 1),
      to(from.size());
  double copy = Each(200, [&] {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    from[to[7] & 1] ^= 1;  // keeps the copy from being optimised away
  });
  double clear =
      Each(200, [&] { std::memset(to.data(), from[0] & 1, to.size() * 4); });
  std::printf("memcpy of the canvas: %.2f ms, memset: %.2f ms\n", copy, clear);

  platform::SelectObject(canvas, previous);
  platform::DeleteObject(bitmap);
  platform::DeleteDC(canvas);
  std::fflush(stdout);  // EndProcess leaves at once, stdio unflushed
  platform::EndProcess();
}
