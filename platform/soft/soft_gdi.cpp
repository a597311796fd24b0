// Device contexts and drawing objects of the software surfaces, with the
// bookkeeping of Windows' GDI as Wine shows it:
//   - a new memory context holds the shared 1x1 monochrome default bitmap,
//     the white brush and the black pen; SelectObject hands back what it
//     displaced, and refuses a bitmap that another context holds;
//   - a bitmap deleted while selected stays until it is deselected;
//   - stock objects are never freed; a zero extent gets the default bitmap,
//     a negative one its magnitude, one too large a null handle;
//   - every call on a null or released handle does nothing and fails.
// Lacking: monochrome compatible bitmaps (a memory context holding its
// default bitmap still yields 32-bit ones), brushes and pens other than the
// stock white and black brushes and the black pen, raster operations other
// than SRCCOPY.
#include "platform/soft/soft_gdi.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_set>
#include <utility>

#include "platform/soft/stretch.h"

namespace platform {

struct GdiObject {
  enum class Kind { Bitmap, Brush, Pen };
  Kind kind;
  bool stock = false;
  std::uint32_t color = 0;  // brushes and pens
  soft::Surface surface;    // bitmaps
  bool monochrome = false;
  DeviceContext* holder = nullptr;  // the context a bitmap is selected into
  bool deletePending = false;

  explicit GdiObject(Kind k) : kind(k) {}
};

struct DeviceContext {
  soft::Surface* device = nullptr;  // null for a memory context
  std::function<void()> beforeRead;
  GdiObject* bitmap = nullptr;  // memory contexts only
  GdiObject* brush = nullptr;
  GdiObject* pen = nullptr;
};

}  // namespace platform

namespace soft {
namespace {

using platform::DeviceContext;
using platform::GdiObject;

constexpr int kWhiteBrush = 0;
constexpr int kBlackBrush = 4;
constexpr int kBlackPen = 7;
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kBlack = 0;

struct Registry {
  std::unordered_set<const DeviceContext*> contexts;
  std::unordered_set<const GdiObject*> objects;  // not the stock ones
  int bitmaps = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives to the end of the process
  return *r;
}

GdiObject* Stock(int which) {
  static GdiObject* whiteBrush = [] {
    auto* o = new GdiObject(GdiObject::Kind::Brush);
    o->stock = true;
    o->color = kWhite;
    return o;
  }();
  static GdiObject* blackBrush = [] {
    auto* o = new GdiObject(GdiObject::Kind::Brush);
    o->stock = true;
    o->color = kBlack;
    return o;
  }();
  static GdiObject* blackPen = [] {
    auto* o = new GdiObject(GdiObject::Kind::Pen);
    o->stock = true;
    o->color = kBlack;
    return o;
  }();
  switch (which) {
    case kWhiteBrush: return whiteBrush;
    case kBlackBrush: return blackBrush;
    case kBlackPen: return blackPen;
    default: return nullptr;
  }
}

// One 1x1 monochrome bitmap shared by every memory context that holds no
// bitmap of its own; drawing into one context shows in all of them.
GdiObject* DefaultBitmap() {
  static GdiObject* bitmap = [] {
    auto* o = new GdiObject(GdiObject::Kind::Bitmap);
    o->stock = true;
    o->monochrome = true;
    o->surface = Surface(1, 1, kBlack);
    return o;
  }();
  return bitmap;
}

bool IsStock(const GdiObject* o) {
  return o == DefaultBitmap() || o == Stock(kWhiteBrush) ||
         o == Stock(kBlackBrush) || o == Stock(kBlackPen);
}

DeviceContext* Live(platform::Hdc dc) {
  if (dc == nullptr || registry().contexts.count(dc) == 0) return nullptr;
  return dc;
}

GdiObject* Live(platform::Hgdiobj object) {
  if (object == nullptr) return nullptr;
  if (IsStock(object) || registry().objects.count(object) != 0) return object;
  return nullptr;
}

void Free(GdiObject* object) {
  registry().objects.erase(object);
  if (object->kind == GdiObject::Kind::Bitmap) --registry().bitmaps;
  delete object;
}

// Takes the bitmap out of its context; a pending deletion happens now.
void Release(GdiObject* bitmap) {
  bitmap->holder = nullptr;
  if (bitmap->deletePending) Free(bitmap);
}

DeviceContext* NewContext() {
  auto* dc = new DeviceContext;
  dc->brush = Stock(kWhiteBrush);
  dc->pen = Stock(kBlackPen);
  registry().contexts.insert(dc);
  return dc;
}

// What a context draws on and reads from; its default bitmap included.
Surface* Target(DeviceContext* dc, detail::Destination* kind) {
  if (dc->device != nullptr) {
    *kind = detail::Destination::Color;
    return dc->device;
  }
  *kind = dc->bitmap->monochrome ? detail::Destination::Monochrome
                                 : detail::Destination::Color;
  return &dc->bitmap->surface;
}

const Surface* ReadTarget(DeviceContext* dc) {
  if (dc->device != nullptr && dc->beforeRead) dc->beforeRead();
  detail::Destination kind;
  return Target(dc, &kind);
}

// When the source rectangle reaches beyond `device`, fills `padded` with
// that rectangle's box, black outside the device (left empty when the box
// is too large to hold), and returns true.
bool PadBeyondEdges(const Surface& device, int x, int y, int width,
                    int height, Surface& padded) {
  if (width == 0 || height == 0) return false;
  const std::int64_t left = std::min<std::int64_t>(x, std::int64_t(x) + width + 1);
  const std::int64_t right = std::max<std::int64_t>(std::int64_t(x) + width, std::int64_t(x) + 1);
  const std::int64_t top = std::min<std::int64_t>(y, std::int64_t(y) + height + 1);
  const std::int64_t bottom = std::max<std::int64_t>(std::int64_t(y) + height, std::int64_t(y) + 1);
  if (left >= 0 && top >= 0 && right <= device.width && bottom <= device.height) return false;
  if ((right - left) * (bottom - top) > kMaxBitmapPixels) return true;
  padded = Surface(int(right - left), int(bottom - top), kBlack);
  const std::int64_t x0 = std::max<std::int64_t>(left, 0);
  const std::int64_t x1 = std::min<std::int64_t>(right, device.width);
  for (std::int64_t row = std::max<std::int64_t>(top, 0);
       row < std::min<std::int64_t>(bottom, device.height); ++row) {
    for (std::int64_t column = x0; column < x1; ++column) {
      padded.at(int(column - left), int(row - top)) = device.at(int(column), int(row));
    }
  }
  return true;
}

}  // namespace

Surface::Surface(int w, int h, std::uint32_t fill)
    : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}

platform::Hdc CreateDeviceDC(Surface* device, std::function<void()> beforeRead) {
  if (device == nullptr) return nullptr;
  DeviceContext* dc = NewContext();
  dc->device = device;
  dc->beforeRead = std::move(beforeRead);
  return dc;
}

// As on Windows, a null context asks for one compatible with the screen.
platform::Hdc CreateCompatibleDC(platform::Hdc model) {
  if (model != nullptr && Live(model) == nullptr) return nullptr;
  DeviceContext* dc = NewContext();
  dc->bitmap = DefaultBitmap();
  return dc;
}

platform::Hbitmap CreateCompatibleBitmap(platform::Hdc dc, int width,
                                         int height) {
  if (Live(dc) == nullptr) return nullptr;
  if (width == 0 || height == 0) return DefaultBitmap();
  const std::int64_t w = std::llabs(width);
  const std::int64_t h = std::llabs(height);
  if (w * h > kMaxBitmapPixels) return nullptr;
  GdiObject* bitmap = nullptr;
  try {
    bitmap = new GdiObject(GdiObject::Kind::Bitmap);
    bitmap->surface = Surface(int(w), int(h), kBlack);
  } catch (const std::bad_alloc&) {
    delete bitmap;
    return nullptr;
  }
  registry().objects.insert(bitmap);
  ++registry().bitmaps;
  return bitmap;
}

platform::Hgdiobj SelectObject(platform::Hdc dcHandle,
                               platform::Hgdiobj objectHandle) {
  DeviceContext* dc = Live(dcHandle);
  GdiObject* object = Live(objectHandle);
  if (dc == nullptr || object == nullptr) return nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Brush:
      std::swap(dc->brush, object);
      return object;
    case GdiObject::Kind::Pen:
      std::swap(dc->pen, object);
      return object;
    case GdiObject::Kind::Bitmap:
      break;
  }
  if (dc->device != nullptr) return nullptr;  // only memory contexts hold bitmaps
  if (object == dc->bitmap) return object;
  if (!object->stock && object->holder != nullptr) return nullptr;
  GdiObject* previous = dc->bitmap;
  if (!object->stock) object->holder = dc;
  dc->bitmap = object;
  if (!previous->stock) Release(previous);
  return previous;
}

bool DeleteObject(platform::Hgdiobj objectHandle) {
  GdiObject* object = Live(objectHandle);
  if (object == nullptr) return false;
  if (object->stock) return true;
  if (object->holder != nullptr) {
    object->deletePending = true;
  } else {
    Free(object);
  }
  return true;
}

bool DeleteDC(platform::Hdc dcHandle) {
  DeviceContext* dc = Live(dcHandle);
  if (dc == nullptr) return false;
  if (dc->bitmap != nullptr && !dc->bitmap->stock) Release(dc->bitmap);
  registry().contexts.erase(dc);
  delete dc;
  return true;
}

bool StretchBlt(platform::Hdc destination, int x, int y, int width,
                int height, platform::Hdc source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, std::uint32_t rop) {
  DeviceContext* to = Live(destination);
  DeviceContext* from = Live(source);
  if (to == nullptr || from == nullptr || rop != platform::kSrcCopy) return false;
  const Surface* in = ReadTarget(from);
  detail::Destination kind;
  Surface* out = Target(to, &kind);

  // A device (the screen) reads black beyond its edges instead of cutting
  // the source rectangle: copy from a black-padded picture of that part.
  Surface padded;
  if (from->device != nullptr &&
      PadBeyondEdges(*in, sourceX, sourceY, sourceWidth, sourceHeight, padded)) {
    if (padded.pixels.empty()) return false;
    // The padded picture starts at the rectangle's left and top edges.
    const int left = sourceWidth < 0 ? -(sourceWidth + 1) : 0;
    const int top = sourceHeight < 0 ? -(sourceHeight + 1) : 0;
    return detail::StretchCopy(*out, kind, x, y, width, height, padded, left,
                               top, sourceWidth, sourceHeight);
  }
  return detail::StretchCopy(*out, kind, x, y, width, height, *in, sourceX,
                             sourceY, sourceWidth, sourceHeight);
}

bool BitBlt(platform::Hdc destination, int x, int y, int width, int height,
            platform::Hdc source, int sourceX, int sourceY,
            std::uint32_t rop) {
  return soft::StretchBlt(destination, x, y, width, height, source, sourceX,
                          sourceY, width, height, rop);
}

platform::Hgdiobj GetStockObject(int object) { return Stock(object); }

// The outline takes the pen, the inside the brush; a figure of one pixel
// or of no area draws nothing.
bool Rectangle(platform::Hdc dcHandle, int left, int top, int right,
               int bottom) {
  DeviceContext* dc = Live(dcHandle);
  if (dc == nullptr) return false;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const std::int64_t w = std::int64_t(right) - left;
  const std::int64_t h = std::int64_t(bottom) - top;
  if (w == 0 || h == 0 || (w == 1 && h == 1)) return true;

  detail::Destination kind;
  Surface* out = Target(dc, &kind);
  auto store = [kind](std::uint32_t v) {
    return kind == detail::Destination::Monochrome && v != kWhite ? kBlack : v;
  };
  const std::uint32_t pen = store(dc->pen->color);
  const std::uint32_t brush = store(dc->brush->color);
  const int x0 = std::max(left, 0), x1 = std::min(right, out->width);
  const int y0 = std::max(top, 0), y1 = std::min(bottom, out->height);
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = &out->pixels[std::size_t(y) * out->width];
    if (y == top || y == bottom - 1) {
      std::fill(row + x0, row + x1, pen);
      continue;
    }
    std::fill(row + x0, row + x1, brush);
    if (left >= x0 && left < x1) row[left] = pen;
    if (right - 1 >= x0 && right - 1 < x1) row[right - 1] = pen;
  }
  return true;
}

const Surface* SurfaceOf(platform::Hdc dcHandle) {
  DeviceContext* dc = Live(dcHandle);
  if (dc == nullptr) return nullptr;
  if (dc->device != nullptr) return dc->device;
  if (dc->bitmap->stock) return nullptr;
  return &dc->bitmap->surface;
}

const Surface* SurfaceOf(platform::Hgdiobj objectHandle) {
  GdiObject* object = Live(objectHandle);
  if (object == nullptr || object->kind != GdiObject::Kind::Bitmap ||
      object->stock) {
    return nullptr;
  }
  return &object->surface;
}

int LiveDeviceContexts() { return int(registry().contexts.size()); }
int LiveBitmaps() { return registry().bitmaps; }

}  // namespace soft
