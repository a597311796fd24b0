// The drawing operations on Linux: memory contexts and bitmaps are our
// software surfaces (platform/soft); the display context is a software
// device over the display backend's picture of the desktop (the root
// window, a compositor's picture of its outputs, or in module mode the
// host's picture), read the first time the context is copied from, so a
// context created before our windows are shown shows the desktop without
// them.
//
// Lacks: display contexts for any driver but "DISPLAY"; drawing onto the
// display context reaches the picture only, never the screen.
#include <sys/mman.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>

#include "platform/linux/display_backend.h"
#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace {

// The picture's memory is a mapping of the system's zeroed pages, given as
// they are first touched: a context that is never read, as each cycle
// makes one to make its picture compatible with, costs nothing of the
// desktop's size. Filled, it cost 60 to 100 ms of page faults at
// 3840 x 2160, on the frame that starts the cycle; and a calloc of it
// (31.6 MiB, under the allocator's largest threshold for mapping) came
// at times from memory freed before, cleared there: 18 to 28 ms.
class PictureMemory {
 public:
  explicit PictureMemory(std::size_t count)
      : bytes_(count * sizeof(std::uint32_t)) {
    void* pages = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    pixels_ = static_cast<std::uint32_t*>(pages);
  }
  ~PictureMemory() { munmap(pixels_, bytes_); }
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;
  std::uint32_t* pixels() const { return pixels_; }

 private:
  std::size_t bytes_;
  std::uint32_t* pixels_;
};

struct DisplayPicture {
  std::unique_ptr<PictureMemory> memory;
  soft::Surface surface;
  bool read = false;
};

// The pictures behind live display contexts.
std::map<platform::Hdc, std::unique_ptr<DisplayPicture>>& DisplayPictures() {
  static std::map<platform::Hdc, std::unique_ptr<DisplayPicture>> pictures;
  return pictures;
}

bool NamesDisplay(const char* driver) {
  if (!driver) return false;
  const char* expected = "DISPLAY";
  for (; *expected; ++expected, ++driver)
    if (std::toupper(static_cast<unsigned char>(*driver)) != *expected)
      return false;
  return *driver == '\0';
}

}  // namespace

namespace platform {

Hdc CreateDCA(const char* driver, const char*, const char*,
              const DeviceModeA*) {
  if (!NamesDisplay(driver)) return nullptr;
  auto picture = std::make_unique<DisplayPicture>();
  linux_display::Backend& display = linux_display::CurrentBackend();
  const int width = display.DesktopWidth(), height = display.DesktopHeight();
  const std::size_t count = std::size_t(width) * std::size_t(height);
  if (count != 0) {
    picture->memory = std::make_unique<PictureMemory>(count);
    picture->surface =
        soft::Surface::Over(picture->memory->pixels(), width, height);
  } else {
    picture->surface = soft::Surface(width, height);
  }
  DisplayPicture* raw = picture.get();
  Hdc dc = soft::CreateDeviceDC(&raw->surface, [raw] {
    if (raw->read) return;
    raw->read = true;
    linux_display::CurrentBackend().ReadDesktop(raw->surface);
  });
  if (dc) DisplayPictures()[dc] = std::move(picture);
  return dc;
}

Hdc CreateCompatibleDC(Hdc dc) { return soft::CreateCompatibleDC(dc); }

Hbitmap CreateCompatibleBitmap(Hdc dc, int width, int height) {
  return soft::CreateCompatibleBitmap(dc, width, height);
}

Hgdiobj SelectObject(Hdc dc, Hgdiobj object) {
  return soft::SelectObject(dc, object);
}

bool DeleteObject(Hgdiobj object) { return soft::DeleteObject(object); }

bool DeleteDC(Hdc dc) {
  bool deleted = soft::DeleteDC(dc);
  // The context is gone, so nothing reads its picture any more.
  if (deleted) DisplayPictures().erase(dc);
  return deleted;
}

bool StretchBlt(Hdc destination, int x, int y, int width, int height,
                Hdc source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, std::uint32_t rop) {
  return soft::StretchBlt(destination, x, y, width, height, source, sourceX,
                          sourceY, sourceWidth, sourceHeight, rop);
}

bool BitBlt(Hdc destination, int x, int y, int width, int height, Hdc source,
            int sourceX, int sourceY, std::uint32_t rop) {
  return soft::BitBlt(destination, x, y, width, height, source, sourceX,
                      sourceY, rop);
}

Hgdiobj GetStockObject(int object) { return soft::GetStockObject(object); }

bool Rectangle(Hdc dc, int left, int top, int right, int bottom) {
  return soft::Rectangle(dc, left, top, right, bottom);
}

}  // namespace platform
