// Software drawing surfaces with the observable behaviour of Windows' GDI
// for the calls the program makes (see each function). Used by the Linux
// and the headless platforms, which forward the drawing operations of
// platform.h here and supply the device surfaces (screen and windows).
//
// Implemented: memory device contexts, compatible bitmaps of 32-bit
// pixels, SelectObject returning the displaced object, BitBlt, StretchBlt
// in the default stretch mode (BLACKONWHITE) with mirroring and clipping,
// Rectangle with the stock black brush and the default black pen.
// Lacking: every other raster operation, pen, brush or stretch mode.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace soft {

// Pixels are 0x00RRGGBB, rows top to bottom.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Surface() = default;
  Surface(int width, int height, std::uint32_t fill = 0);
  std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// A device context that draws straight onto `device` (the screen, a
// window), which outlives it. `beforeRead` runs each time the context is
// the source of a copy, so a backend can fetch the screen lazily.
// As a source it reads black beyond the device's edges, as the screen does
// on Windows; a memory context's source rectangle is cut to its bitmap.
platform::Hdc CreateDeviceDC(Surface* device,
                             std::function<void()> beforeRead = {});

// A null `dc` is allowed, as on Windows: a context like the screen's.
platform::Hdc CreateCompatibleDC(platform::Hdc dc);
// A zero width or height gives the shared 1x1 default bitmap (a stock
// object), a negative one a bitmap of its magnitude.
platform::Hbitmap CreateCompatibleBitmap(platform::Hdc dc, int width,
                                         int height);
platform::Hgdiobj SelectObject(platform::Hdc dc, platform::Hgdiobj object);
bool DeleteObject(platform::Hgdiobj object);
bool DeleteDC(platform::Hdc dc);
bool StretchBlt(platform::Hdc destination, int x, int y, int width,
                int height, platform::Hdc source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, std::uint32_t rop);
bool BitBlt(platform::Hdc destination, int x, int y, int width, int height,
            platform::Hdc source, int sourceX, int sourceY,
            std::uint32_t rop);
platform::Hgdiobj GetStockObject(int object);
bool Rectangle(platform::Hdc dc, int left, int top, int right, int bottom);

// What a context draws on: its selected bitmap, or its device. Null for a
// null handle or a memory context that holds only its default bitmap.
const Surface* SurfaceOf(platform::Hdc dc);
// The pixels of a bitmap; null for anything else.
const Surface* SurfaceOf(platform::Hgdiobj bitmap);

// Counts of live objects, so tests can check that every creation was
// paired with a release.
int LiveDeviceContexts();
int LiveBitmaps();

// The largest bitmap CreateCompatibleBitmap grants, in pixels; above it
// the request is refused with a null handle.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 28;

}  // namespace soft
