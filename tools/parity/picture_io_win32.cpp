// Picture input and output of the parity tool on Windows: device-
// independent bits, 32 per pixel, top row first. The platform's handles
// are the GDI handles themselves.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "tools/parity/picture_io.h"

namespace parity {
namespace {

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

void PreparePlatform() {}

// GDI wants the bitmap out of its context while its bits are set or read.
void WritePixels(platform::Hdc dc, platform::Hbitmap bitmap,
                 platform::Hgdiobj displaced, int width, int height,
                 const std::vector<std::uint32_t>& pixels) {
  HDC native = reinterpret_cast<HDC>(dc);
  HBITMAP nativeBitmap = reinterpret_cast<HBITMAP>(bitmap);
  ::SelectObject(native, reinterpret_cast<HGDIOBJ>(displaced));
  BITMAPINFO info = TopDown32(width, height);
  ::SetDIBits(native, nativeBitmap, 0, height, pixels.data(), &info,
              DIB_RGB_COLORS);
  ::SelectObject(native, nativeBitmap);
}

std::vector<std::uint32_t> ReadPixels(platform::Hdc dc,
                                      platform::Hbitmap bitmap,
                                      platform::Hgdiobj displaced, int width,
                                      int height) {
  HDC native = reinterpret_cast<HDC>(dc);
  HBITMAP nativeBitmap = reinterpret_cast<HBITMAP>(bitmap);
  std::vector<std::uint32_t> pixels(std::size_t(width) * height);
  ::SelectObject(native, reinterpret_cast<HGDIOBJ>(displaced));
  BITMAPINFO info = TopDown32(width, height);
  ::GetDIBits(native, nativeBitmap, 0, height, pixels.data(), &info,
              DIB_RGB_COLORS);
  ::SelectObject(native, nativeBitmap);
  for (std::uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
  return pixels;
}

}  // namespace parity
