// Helpers for the tests of the software surfaces: bitmaps held in memory
// contexts the way the program holds them, filled through a device context
// over a picture the test owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/soft/soft_gdi.h"

namespace soft_test {

// A device context over a small picture, standing in for the screen.
struct Screen {
  soft::Surface surface;
  platform::Hdc dc;
  explicit Screen(int width = 16, int height = 16, std::uint32_t fill = 0)
      : surface(width, height, fill), dc(soft::CreateDeviceDC(&surface)) {}
  ~Screen() { soft::DeleteDC(dc); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
};

// A compatible bitmap selected into its own memory context, holding
// `pixels` (row by row), or black when none are given.
struct Picture {
  platform::Hdc dc = nullptr;
  platform::Hbitmap bitmap = nullptr;
  platform::Hgdiobj displaced = nullptr;

  Picture(int width, int height,
          const std::vector<std::uint32_t>& pixels = {}) {
    Screen model(1, 1);
    dc = soft::CreateCompatibleDC(model.dc);
    bitmap = soft::CreateCompatibleBitmap(model.dc, width, height);
    displaced = soft::SelectObject(dc, bitmap);
    if (!pixels.empty()) {
      Screen source(width, height);
      source.surface.pixels = pixels;
      soft::BitBlt(dc, 0, 0, width, height, source.dc, 0, 0,
                   platform::kSrcCopy);
    }
  }
  ~Picture() {
    soft::SelectObject(dc, displaced);
    soft::DeleteObject(bitmap);
    soft::DeleteDC(dc);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  const soft::Surface& surface() const { return *soft::SurfaceOf(bitmap); }
  std::uint32_t at(int x, int y) const { return surface().at(x, y); }
};

// Source pixel i of a numbered row has every colour bit set but bit i, so
// the AND of any set of them names the set. White (every bit) is what an
// untouched destination holds and no AND of a non-empty set gives.
constexpr std::uint32_t kWhite = 0x00FFFFFF;
inline std::uint32_t Numbered(int i) {
  return kWhite & ~(std::uint32_t(1) << i);
}
inline std::vector<std::uint32_t> NumberedPixels(int count) {
  std::vector<std::uint32_t> pixels;
  for (int i = 0; i < count; ++i) pixels.push_back(Numbered(i));
  return pixels;
}

// "." for an untouched pixel, else the numbers ANDed into it (0-9, a-n).
inline std::string Name(std::uint32_t pixel) {
  if (pixel == kWhite) return ".";
  std::string name;
  for (int bit = 0; bit < 24; ++bit) {
    if ((pixel & (std::uint32_t(1) << bit)) == 0) {
      name += char(bit < 10 ? '0' + bit : 'a' + bit - 10);
    }
  }
  return name;
}

// The names of a run of pixels, separated by blanks.
inline std::string Names(const std::vector<std::uint32_t>& pixels) {
  std::string text;
  for (std::uint32_t pixel : pixels) {
    if (!text.empty()) text += ' ';
    text += Name(pixel);
  }
  return text;
}

// A surface of random colours, from `random`.
template <typename Random>
soft::Surface RandomPixels(int width, int height, Random& random) {
  soft::Surface surface(width, height);
  for (std::uint32_t& pixel : surface.pixels) pixel = random() & 0xFFFFFF;
  return surface;
}

inline std::vector<std::uint32_t> Row(const soft::Surface& s, int y) {
  return {s.pixels.begin() + std::size_t(y) * s.width,
          s.pixels.begin() + std::size_t(y + 1) * s.width};
}
inline std::vector<std::uint32_t> Column(const soft::Surface& s, int x) {
  std::vector<std::uint32_t> column;
  for (int y = 0; y < s.height; ++y) column.push_back(s.at(x, y));
  return column;
}

}  // namespace soft_test
