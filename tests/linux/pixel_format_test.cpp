// Surface pixels into images of every kind of TrueColor visual: the fast
// rows (tables, the copy, the opaque copy) must leave exactly the bytes
// that the plain conversion through XPutPixel leaves, over every value of
// each channel and many random pixels, in whole images and in parts of
// them; and the plain conversion itself takes each channel to its nearest
// level, with the bits no channel uses (a depth-32 visual's alpha) set.
// Needs no X server: the images are set up with XInitImage.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/x11/pixel_format.h"
#include "platform/soft/soft_gdi.h"
#include "tests/linux/x_client.h"

namespace {

struct FormatCase {
  const char* name;
  unsigned long red, green, blue;
  int depth, bitsPerPixel;
  int byteOrder;
};

// clang-format off
const FormatCase kFormats[] = {
    {"RGB565",      0xF800,     0x7E0,   0x1F,       16, 16, LSBFirst},
    {"BGR565",      0x1F,       0x7E0,   0xF800,     16, 16, LSBFirst},
    {"RGB555",      0x7C00,     0x3E0,   0x1F,       15, 16, LSBFirst},
    {"RGB444",      0xF00,      0xF0,    0xF,        12, 16, LSBFirst},
    {"x2r10g10b10", 0x3FF00000, 0xFFC00, 0x3FF,      30, 32, LSBFirst},
    {"x2b10g10r10", 0x3FF,      0xFFC00, 0x3FF00000, 30, 32, LSBFirst},
    {"RGB888",      0xFF0000,   0xFF00,  0xFF,       24, 32, LSBFirst},
    {"ARGB8888",    0xFF0000,   0xFF00,  0xFF,       32, 32, LSBFirst},
    {"BGR888",      0xFF,       0xFF00,  0xFF0000,   24, 32, LSBFirst},
    {"RGB888 big",  0xFF0000,   0xFF00,  0xFF,       24, 32, MSBFirst},
    {"RGB565 big",  0xF800,     0x7E0,   0x1F,       16, 16, MSBFirst},
    {"RGB888 packed", 0xFF0000, 0xFF00,  0xFF,       24, 24, LSBFirst},
    {"RGB332",      0xE0,       0x1C,    0x3,        8,  8,  LSBFirst},
};
// clang-format on

struct Image {
  Image(const FormatCase& format, int width, int height) {
    visual.c_class = TrueColor;
    visual.red_mask = format.red;
    visual.green_mask = format.green;
    visual.blue_mask = format.blue;
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.byte_order = format.byteOrder;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = MSBFirst;
    image.bitmap_pad = 32;
    image.depth = format.depth;
    image.bits_per_pixel = format.bitsPerPixel;
    // Rows padded beyond their pixels, as a server's may be.
    image.bytes_per_line = (width * format.bitsPerPixel / 8 + 7) / 4 * 4;
    image.red_mask = format.red;
    image.green_mask = format.green;
    image.blue_mask = format.blue;
    bytes.assign(std::size_t(image.bytes_per_line) * height, 0x5A);
    image.data = reinterpret_cast<char*>(bytes.data());
    XInitImage(&image);
  }
  Visual visual{};
  XImage image{};
  std::vector<std::uint8_t> bytes;
};

// Every value of each channel alone and with the others at random, then
// random pixels (0x00RRGGBB, as every surface holds them).
soft::Surface Pixels(int width, int height) {
  soft::Surface surface(width, height);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < surface.pixels.size(); ++i) {
    const std::uint32_t value = std::uint32_t(i % 256);
    const std::uint32_t other = random() & 0xFFFFFF;
    switch (i / 256) {
      case 0: surface.pixels[i] = value << 16; break;
      case 1: surface.pixels[i] = value << 8; break;
      case 2: surface.pixels[i] = value; break;
      case 3: surface.pixels[i] = value * 0x010101; break;
      case 4: surface.pixels[i] = (other & 0x00FFFF) | value << 16; break;
      case 5: surface.pixels[i] = (other & 0xFF00FF) | value << 8; break;
      case 6: surface.pixels[i] = (other & 0xFFFF00) | value; break;
      default: surface.pixels[i] = other; break;
    }
  }
  return surface;
}

TEST(PixelFormat, FastRowsLeaveTheBytesOfThePlainConversion) {
  const int width = 301, height = 223;  // odd, past the channel sweeps
  const soft::Surface surface = Pixels(width, height);
  const soft::Box areas[] = {
      {0, 0, width, height},  {13, 7, 14, 8},  // one pixel
      {1, 20, width - 3, 21},                  // one row, odd ends
      {57, 31, 190, 200},     {5, 5, 5, 90},   // empty
  };
  for (const FormatCase& format : kFormats) {
    for (const soft::Box& area : areas) {
      Image fast(format, width, height), plain(format, width, height);
      const linux_x11::PixelFormat pixelFormat =
          linux_x11::MakePixelFormat(&fast.visual, format.depth);
      linux_x11::SurfaceToImage(pixelFormat, surface, &fast.image, area);
      linux_x11::SurfaceToImagePlainly(pixelFormat, surface, &plain.image,
                                       area);
      std::size_t differ = 0;
      for (std::size_t i = 0; i < fast.bytes.size(); ++i)
        differ += fast.bytes[i] != plain.bytes[i];
      EXPECT_EQ(differ, 0u)
          << format.name << ", area " << area.left << "," << area.top << " to "
          << area.right << "," << area.bottom << ": bytes that differ";
    }
  }
}

TEST(PixelFormat, EachChannelGoesToItsNearestLevelAndUnusedBitsAreSet) {
  for (const FormatCase& format : kFormats) {
    Image image(format, 1, 1);
    const linux_x11::PixelFormat pixelFormat =
        linux_x11::MakePixelFormat(&image.visual, format.depth);
    for (std::uint32_t value = 0; value < 256; ++value) {
      const std::uint32_t rgb = value << 16 | (255 - value) << 8 | value / 3;
      const unsigned long expected =
          x11_test::ExpectedPixel(image.visual, format.depth, rgb);
      ASSERT_EQ(linux_x11::ServerPixel(pixelFormat, rgb), expected)
          << format.name << ", value " << value;
    }
  }
  // A depth-32 visual's alpha is opaque: 0x123456 becomes 0xFF123456.
  Image argb(kFormats[7], 1, 1);
  EXPECT_EQ(linux_x11::ServerPixel(linux_x11::MakePixelFormat(&argb.visual, 32),
                                   0x123456),
            0xFF123456ul);
}

TEST(PixelFormat, OnlyTheUsualTwentyFourBitsHoldOurPixelsAsTheyAre) {
  for (const FormatCase& format : kFormats) {
    Image image(format, 4, 1);
    const linux_x11::PixelFormat pixelFormat =
        linux_x11::MakePixelFormat(&image.visual, format.depth);
    const std::uint32_t probe = 1;
    const bool littleEndian = *reinterpret_cast<const std::uint8_t*>(&probe);
    const bool expected =
        std::string(format.name) == (littleEndian ? "RGB888" : "RGB888 big");
    EXPECT_EQ(linux_x11::HoldsSurfacePixels(pixelFormat, image.image), expected)
        << format.name;
  }
}

}  // namespace
