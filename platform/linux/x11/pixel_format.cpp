// Surface pixels to visual pixels and back (see pixel_format.h).
#include "platform/linux/x11/pixel_format.h"

#include <X11/Xutil.h>

#include <cstring>

namespace linux_x11 {
namespace {

// The shift is the position of the mask's lowest set bit and the maximum is the mask moved down by
// it: 0xF800 gives shift 11 and maximum 31.
Channel MakeChannel(unsigned long mask) {
  Channel channel;
  channel.mask = mask;
  // A zero mask has to leave here, since the loop below looks for a set bit and would find none.
  if (mask == 0) return channel;
  while (((mask >> channel.shift) & 1) == 0) ++channel.shift;
  channel.maximum = mask >> channel.shift;
  return channel;
}

// The nearest of the channel's levels to an 8-bit value.
unsigned long ToChannel(std::uint32_t value8, const Channel& channel) {
  if (channel.maximum == 0) return 0;
  // Adding 127 before dividing by 255 rounds to the nearest level: 128 with maximum 31 gives 4095
  // / 255 = 16, then shifted into place.
  return ((value8 * channel.maximum + 127) / 255) << channel.shift;
}

// The reverse of ToChannel, also rounded, but not exact for narrow channels: 128 stored as level
// 16 of 31 comes back as 4095 / 31 = 132, while 0 and 255 survive.
std::uint32_t FromChannel(unsigned long pixel, const Channel& channel) {
  if (channel.maximum == 0) return 0;
  unsigned long value = (pixel & channel.mask) >> channel.shift;
  return std::uint32_t((value * 255 + channel.maximum / 2) / channel.maximum);
}

// The probe's first byte in memory is 1 only on a little-endian host; only when the orders match
// may pixels be written as whole words.
bool InHostOrder(const XImage& image) {
  const std::uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return image.byte_order == (first == 1 ? LSBFirst : MSBFirst);
}

bool EightBitChannels(const PixelFormat& format) {
  return format.trueColor && format.red.mask == 0xFF0000 &&
         format.green.mask == 0xFF00 && format.blue.mask == 0xFF;
}

// Rows are stepped by bytes_per_line, not by width times pixel size, because an image's rows may
// be padded.
char* ImageRow(XImage* image, std::int64_t y) {
  return image->data + std::size_t(y) * std::size_t(image->bytes_per_line);
}

// The table entries are already scaled and shifted, so a pixel is three lookups joined by OR. The
// blue entry brings the unused bits along.
template <typename Word>
void TableRow(const PixelFormat& format, const std::uint32_t* in,
              std::size_t width, Word* out) {
  const std::uint32_t* red = format.redLevels.data();
  const std::uint32_t* green = format.greenLevels.data();
  const std::uint32_t* blue = format.blueLevels.data();
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint32_t pixel = in[x];
    out[x] = Word(red[(pixel >> 16) & 0xFF] | green[(pixel >> 8) & 0xFF] |
                  blue[pixel & 0xFF]);
  }
}

}  // namespace

// Without a visual only the depth is recorded, and no masks or tables are worked out.
PixelFormat MakePixelFormat(Visual* visual, int depth) {
  PixelFormat format;
  format.visual = visual;
  format.depth = depth;
  if (!visual) return format;
  format.trueColor =
      visual->c_class == TrueColor || visual->c_class == DirectColor;
  format.red = MakeChannel(visual->red_mask);
  format.green = MakeChannel(visual->green_mask);
  format.blue = MakeChannel(visual->blue_mask);
  if (format.trueColor) {
    // Depth 32 is handled apart because shifting a 32-bit unsigned long by 32 is undefined.
    const unsigned long depthBits =
        depth >= 32 ? 0xFFFFFFFFul : (1ul << depth) - 1;
    format.unusedBits = depthBits & ~(visual->red_mask | visual->green_mask |
                                      visual->blue_mask);
  }
  for (std::uint32_t value = 0; value < 256; ++value) {
    format.redLevels[value] = std::uint32_t(ToChannel(value, format.red));
    format.greenLevels[value] = std::uint32_t(ToChannel(value, format.green));
    // Put into one table only, the unused bits reach each pixel that TableRow writes at no extra
    // cost.
    format.blueLevels[value] =
        std::uint32_t(ToChannel(value, format.blue) | format.unusedBits);
  }
  return format;
}

unsigned long ServerPixel(const PixelFormat& format, std::uint32_t rgb) {
  return ToChannel((rgb >> 16) & 0xFF, format.red) |
         ToChannel((rgb >> 8) & 0xFF, format.green) |
         ToChannel(rgb & 0xFF, format.blue) | format.unusedBits;
}

std::uint32_t SurfacePixel(const PixelFormat& format, unsigned long pixel) {
  return FromChannel(pixel, format.red) << 16 |
         FromChannel(pixel, format.green) << 8 |
         FromChannel(pixel, format.blue);
}

// True when a surface row can be copied to the image byte for byte. A depth-32 visual with 8-bit
// channels fails here, as its top byte counts as unused bits.
bool HoldsSurfacePixels(const PixelFormat& format, const XImage& image) {
  return EightBitChannels(format) && format.unusedBits == 0 &&
         image.bits_per_pixel == 32 && InHostOrder(image);
}

// The slow path for any layout: XPutPixel deals with the image's byte order and pixel size. The
// area is not clipped, so it must lie inside both surface and image.
void SurfaceToImagePlainly(const PixelFormat& format,
                           const soft::Surface& surface, XImage* image,
                           const soft::Box& area) {
  for (std::int64_t y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* in = &surface.data()[std::size_t(y) * surface.width];
    for (std::int64_t x = area.left; x < area.right; ++x)
      XPutPixel(image, int(x), int(y), ServerPixel(format, in[x]));
  }
}

void SurfaceToImage(const PixelFormat& format, const soft::Surface& surface,
                    XImage* image, const soft::Box& area) {
  if (area.Empty()) return;
  const int bits = image->bits_per_pixel;
  if (!format.trueColor || !InHostOrder(*image) || (bits != 16 && bits != 32)) {
    SurfaceToImagePlainly(format, surface, image, area);
    return;
  }
  const bool same = HoldsSurfacePixels(format, *image);
  // 8-bit channels with the whole top byte to set: a depth-32 visual.
  const bool opaque = EightBitChannels(format) && bits == 32 &&
                      format.unusedBits == 0xFF000000ul;
  const std::size_t left = std::size_t(area.left);
  const std::size_t width = std::size_t(area.right - area.left);
  for (std::int64_t y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* in =
        &surface.data()[std::size_t(y) * surface.width] + left;
    char* row = ImageRow(image, y);
    if (bits == 16) {
      // The offset is added after the cast, so it counts pixels, not bytes.
      TableRow(format, in, width, reinterpret_cast<std::uint16_t*>(row) + left);
      continue;
    }
    auto* out = reinterpret_cast<std::uint32_t*>(row) + left;
    if (same) {
      std::memcpy(out, in, width * 4);
    } else if (opaque) {
      for (std::size_t x = 0; x < width; ++x) out[x] = in[x] | 0xFF000000u;
    } else {
      TableRow(format, in, width, out);
    }
  }
}

// Fills the whole surface, so the image must be at least as large.
void ImageToSurface(const PixelFormat& format, XImage* image,
                    soft::Surface& surface) {
  const bool same = HoldsSurfacePixels(format, *image);
  for (int y = 0; y < surface.height; ++y) {
    std::uint32_t* out = &surface.data()[std::size_t(y) * surface.width];
    if (same) {
      std::memcpy(out, ImageRow(image, y), std::size_t(surface.width) * 4);
      // The masks do not cover the top byte, so whatever the image holds there is cleared, as
      // SurfacePixel would leave it.
      for (int x = 0; x < surface.width; ++x) out[x] &= 0xFFFFFF;
    } else if (format.trueColor) {
      for (int x = 0; x < surface.width; ++x)
        out[x] = SurfacePixel(format, XGetPixel(image, x, y));
    } else {
      // Without true colour the masks do not give a pixel's colour, so the surface is left black.
      for (int x = 0; x < surface.width; ++x) out[x] = 0;
    }
  }
}

}  // namespace linux_x11
