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
//
// Speed, invisible in the pixels: stretched copies into a memory bitmap
// and fills of one are recorded and drawn only when something reads that
// bitmap (or changes what the drawing reads), in bands of rows by a few
// threads, leaving out what later commands cover; a cleared bitmap copied
// whole onto a window has its record drawn there instead, and the bitmap
// draws it only if read. Each bitmap knows the box outside which it is
// black, so clearing it and copying it whole touch only that box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace soft {

// Pixels are 0x00RRGGBB, rows top to bottom.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // empty when the memory is lent

  Surface() = default;
  // `capacity`: pixels to make room for beyond width x height (memory that
  // a larger surface may take over later).
  Surface(int width, int height, std::uint32_t fill = 0,
          std::size_t capacity = 0);
  // A surface over memory that someone else owns and keeps for as long as
  // the surface lives (rows packed, width x height pixels): a shared-memory
  // image. A copy of it owns its pixels.
  static Surface Over(std::uint32_t* memory, int width, int height);
  Surface(const Surface& other);
  Surface& operator=(const Surface& other);
  Surface(Surface&&) = default;
  Surface& operator=(Surface&&) = default;

  std::uint32_t* data() { return lent_ ? lent_ : pixels.data(); }
  const std::uint32_t* data() const { return lent_ ? lent_ : pixels.data(); }
  std::uint32_t& at(int x, int y) { return data()[std::size_t(y) * width + x]; }
  std::uint32_t at(int x, int y) const {
    return data()[std::size_t(y) * width + x];
  }

 private:
  std::uint32_t* lent_ = nullptr;
};

// A box of pixels, right and bottom exclusive.
struct Box {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
  bool operator==(const Box& other) const {
    return left == other.left && top == other.top && right == other.right &&
           bottom == other.bottom;
  }
  bool operator!=(const Box& other) const { return !(*this == other); }
};

// The common part of two boxes (empty where they do not meet), and the
// bounding box of both (an empty one counts for nothing).
Box Intersect(Box a, const Box& b);
Box Union(const Box& a, const Box& b);
// `box` less `cut`, as up to four boxes (above, below, left, right);
// returns how many.
int Subtract(const Box& box, const Box& cut, Box parts[4]);
// The pixels of `box` from one surface into another of the same width.
void CopyBox(const Surface& from, Surface& to, Box box);

// What the surfaces keep for the owner of a device that is drawn on only
// through its contexts (a window's pixels): `ink`, the box outside which
// the device is black; `damage`, the box drawn since the owner last
// emptied it; and `covered`, the boxes set whole since then by unscaled
// copies and fills (each pixel inside holds what they made it, whatever
// the device held before; a part they left as it was, black on black,
// holds black). A new, black device starts with all three empty.
//
// `settle`, where the owner sets it, runs before anything reads the device
// or draws on it other than by such a copy or fill: an owner that keeps
// some pixels outside `covered` behind can bring them up to date then.
struct DeviceTracking {
  Box ink;
  Box damage;
  Box covered;
  void (*settle)(void* owner) = nullptr;
  void* owner = nullptr;

  // A new, black device: the boxes are emptied, `settle` stays.
  void Forget() { ink = damage = covered = Box{}; }
};

// A device context that draws straight onto `device` (the screen, a
// window), which outlives it. `beforeRead` runs each time the context is
// the source of a copy, so a backend can fetch the screen lazily.
// As a source it reads black beyond the device's edges, as the screen does
// on Windows; a memory context's source rectangle is cut to its bitmap.
platform::Hdc CreateDeviceDC(Surface* device,
                             std::function<void()> beforeRead = {});
// The same for a device whose owner keeps `tracking` (outliving the
// context) and draws on it no other way.
platform::Hdc CreateTrackedDeviceDC(Surface* device, DeviceTracking* tracking);

// A null `dc` is allowed, as on Windows: a context like the screen's.
platform::Hdc CreateCompatibleDC(platform::Hdc dc);
// A zero width or height gives the shared 1x1 default bitmap (a stock
// object), a negative one a bitmap of its magnitude.
platform::Hbitmap CreateCompatibleBitmap(platform::Hdc dc, int width,
                                         int height);
platform::Hgdiobj SelectObject(platform::Hdc dc, platform::Hgdiobj object);
bool DeleteObject(platform::Hgdiobj object);
bool DeleteDC(platform::Hdc dc);
bool StretchBlt(platform::Hdc destination, int x, int y, int width, int height,
                platform::Hdc source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, std::uint32_t rop);
bool BitBlt(platform::Hdc destination, int x, int y, int width, int height,
            platform::Hdc source, int sourceX, int sourceY, std::uint32_t rop);
platform::Hgdiobj GetStockObject(int object);
bool Rectangle(platform::Hdc dc, int left, int top, int right, int bottom);

// What a context draws on: its selected bitmap, or its device. Null for a
// null handle or a memory context that holds only its default bitmap.
const Surface* SurfaceOf(platform::Hdc dc);
// The pixels of a bitmap; null for anything else.
const Surface* SurfaceOf(platform::Hgdiobj bitmap);

// How drawing is carried out; the pixels are the same either way.
enum class Drawing {
  Reference,  // each call at once, through the plain reference copy
  Direct,     // each call at once, through the fast walks
  Deferred,   // recorded, then drawn in bands by the drawing threads
};
// How many of the drawing threads a frame's drawing takes.
enum class ThreadUse {
  All,     // every one
  ByWork,  // as many as its pixels need (ThreadsForWork), at most all
};
struct DrawingOptions {
  Drawing drawing = Drawing::Deferred;
  int threads = 1;  // drawing threads, the caller included
  // Rows of a band: at 1080p about one core's cache, and walks down a
  // column long enough for the prefetchers to keep ahead.
  int bandRows = 128;
  ThreadUse threadUse = ThreadUse::All;
};
// The options in force. Threads by default: GYROSAV_THREADS if it is set
// to a number from 1 up (all of them drawing every frame), else the
// processor count, at most 4, taken by the work.
DrawingOptions CurrentDrawingOptions();
// Draws what is recorded, then takes the new options.
void SetDrawingOptions(const DrawingOptions& options);

// Counts of live objects, so tests can check that every creation was
// paired with a release.
int LiveDeviceContexts();
int LiveBitmaps();

// The largest bitmap CreateCompatibleBitmap grants, in pixels; above it
// the request is refused with a null handle.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 28;

}  // namespace soft
