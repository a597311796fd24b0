// The drawing operations of platform.h on Windows: each one forwards to the
// GDI function of the same name, with the opaque handles cast to GDI's.
// Nothing is added: no stretch mode is set, no result is checked, and GDI
// itself refuses null handles and bitmaps it cannot allocate. Releasing a
// window's context, the end of a present, also tells the message pump that
// a frame is on the screen (frame_presented.h).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/frame_presented.h"

namespace {

HDC Native(platform::Hdc dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ Native(platform::Hgdiobj object) {
  return reinterpret_cast<HGDIOBJ>(object);
}
HWND Native(platform::Hwnd window) { return reinterpret_cast<HWND>(window); }
platform::Hdc Wrap(HDC dc) { return reinterpret_cast<platform::Hdc>(dc); }
platform::Hgdiobj Wrap(HGDIOBJ object) {
  return reinterpret_cast<platform::Hgdiobj>(object);
}

}  // namespace

namespace platform {

Hdc CreateDCA(const char* driver, const char* device, const char* output,
              const DeviceModeA* mode) {
  // The record is the 124-byte head of DEVMODEA; GDI reads no further for
  // the display driver, whose initialization data it ignores.
  return Wrap(::CreateDCA(driver, device, output,
                          reinterpret_cast<const DEVMODEA*>(mode)));
}

Hdc CreateCompatibleDC(Hdc dc) {
  return Wrap(::CreateCompatibleDC(Native(dc)));
}

Hbitmap CreateCompatibleBitmap(Hdc dc, int width, int height) {
  return Wrap(static_cast<HGDIOBJ>(
      ::CreateCompatibleBitmap(Native(dc), width, height)));
}

Hgdiobj SelectObject(Hdc dc, Hgdiobj object) {
  return Wrap(::SelectObject(Native(dc), Native(object)));
}

bool DeleteObject(Hgdiobj object) {
  return ::DeleteObject(Native(object)) != 0;
}

bool DeleteDC(Hdc dc) { return ::DeleteDC(Native(dc)) != 0; }

bool StretchBlt(Hdc destination, int x, int y, int width, int height,
                Hdc source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, std::uint32_t rop) {
  return ::StretchBlt(Native(destination), x, y, width, height, Native(source),
                      sourceX, sourceY, sourceWidth, sourceHeight, rop) != 0;
}

bool BitBlt(Hdc destination, int x, int y, int width, int height, Hdc source,
            int sourceX, int sourceY, std::uint32_t rop) {
  return ::BitBlt(Native(destination), x, y, width, height, Native(source),
                  sourceX, sourceY, rop) != 0;
}

Hgdiobj GetStockObject(int object) { return Wrap(::GetStockObject(object)); }

bool Rectangle(Hdc dc, int left, int top, int right, int bottom) {
  return ::Rectangle(Native(dc), left, top, right, bottom) != 0;
}

Hdc GetDC(Hwnd window) { return Wrap(::GetDC(Native(window))); }

int ReleaseDC(Hwnd window, Hdc dc) {
  const int released = ::ReleaseDC(Native(window), Native(dc));
  if (window) win32::NoteFramePresented();
  return released;
}

}  // namespace platform
