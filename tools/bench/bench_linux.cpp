// The cycle benchmark on X11: the real screen, the real generator.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/x11/session.h"
#include "platform/platform.h"
#include "tools/bench/bench_platform.h"

namespace bench {

void PrepareScreen(int, int) { platform::Randomize(); }

void PrintPeakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory (resident): %.1f MB\n", usage.ru_maxrss / 1024.0);
}

// One shared-memory put of a whole picture into a pixmap of the screen's
// format, waited for: what the server does for a frame (the root window
// would clip it away under the saver's window). Plain XPutImage without
// MIT-SHM.
double ServerCopyMilliseconds(int width, int height) {
  Display* display = linux_x11::Connection();
  const int screen = linux_x11::ScreenNumber();
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  static Pixmap target = 0;
  GC gc = DefaultGC(display, screen);
  static XImage* image = nullptr;
  static XShmSegmentInfo info;
  static bool shared = false;
  if (image && (image->width != width || image->height != height)) return 0;
  if (!image) {
    target = XCreatePixmap(display, linux_x11::RootId(), unsigned(width),
                           unsigned(height), unsigned(depth));
    shared = linux_x11::SharedMemoryInUse();
    if (shared) {
      image =
          XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr,
                          &info, unsigned(width), unsigned(height));
      info.shmid =
          shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height,
                 IPC_CREAT | 0600);
      info.shmaddr = image->data =
          static_cast<char*>(shmat(info.shmid, nullptr, 0));
      info.readOnly = False;
      XShmAttach(display, &info);
      XSync(display, False);
      shmctl(info.shmid, IPC_RMID, nullptr);
    } else {
      image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                           nullptr, unsigned(width), unsigned(height), 32, 0);
      image->data = static_cast<char*>(
          std::calloc(std::size_t(image->bytes_per_line), height));
    }
  }
  const auto start = std::chrono::steady_clock::now();
  if (shared) {
    XShmPutImage(display, target, gc, image, 0, 0, 0, 0, unsigned(width),
                 unsigned(height), False);
  } else {
    XPutImage(display, target, gc, image, 0, 0, 0, 0, unsigned(width),
              unsigned(height));
  }
  XSync(display, False);
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace bench
