// Our 0x00RRGGBB surface pixels as the pixels of an X visual, and back:
// TrueColor visuals of any channel masks, depth, bits per pixel and byte
// order. The bits of the depth that no colour channel uses (the alpha of
// a depth-32 visual) are set in every pixel, so that a compositing manager
// shows the picture opaque rather than as a hole.
//
// The plain conversion, channel by channel into any image through
// XPutPixel, is the reference. Rows of 16 and 32 bits per pixel in the
// host's byte order (RGB565, RGB555, x2r10g10b10, ARGB and the like) go
// through per-channel tables of the same values, or a plain copy where the
// visual's pixel is ours; the tests hold the fast rows to the reference.
// Needs no connection: the format is read off the visual alone.
//
// Lacks: palette visuals (PseudoColor and the like) and DirectColor's
// colour maps; their pictures come out black or wrong, nothing crashes.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>

#include "platform/soft/soft_gdi.h"

namespace linux_x11 {

struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  unsigned long maximum = 0;  // the largest value of the channel, shifted down
};

struct PixelFormat {
  Visual* visual = nullptr;
  int depth = 0;
  bool trueColor = false;
  Channel red, green, blue;
  // The bits of the depth outside every channel, set in each pixel.
  unsigned long unusedBits = 0;
  // Each channel's server bits for each 8-bit value; the unused bits are
  // folded into the blue levels.
  std::array<std::uint32_t, 256> redLevels{}, greenLevels{}, blueLevels{};
};

PixelFormat MakePixelFormat(Visual* visual, int depth);

// The reference conversions of one pixel.
unsigned long ServerPixel(const PixelFormat& format, std::uint32_t rgb);
std::uint32_t SurfacePixel(const PixelFormat& format, unsigned long pixel);

// True when the image's memory holds exactly our pixels (8-bit channels
// at 0x00RRGGBB, 32 bits a pixel in the host's byte order, no bits to
// set): a surface may then be the image itself.
bool HoldsSurfacePixels(const PixelFormat& format, const XImage& image);

// The pixels of `area` (inside both) from the surface into the image.
void SurfaceToImage(const PixelFormat& format, const soft::Surface& surface,
                    XImage* image, const soft::Box& area);
// The same the plain way: pixel by pixel, through XPutPixel.
void SurfaceToImagePlainly(const PixelFormat& format,
                           const soft::Surface& surface, XImage* image,
                           const soft::Box& area);

// Image rows to surface rows; the image is at least as large as the
// surface.
void ImageToSurface(const PixelFormat& format, XImage* image,
                    soft::Surface& surface);

}  // namespace linux_x11
