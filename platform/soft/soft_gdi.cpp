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
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/soft/bands.h"
#include "platform/soft/spare_memory.h"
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
  soft::Box ink;  // bitmaps: black outside it

  explicit GdiObject(Kind k) : kind(k) {}
};

struct DeviceContext {
  soft::Surface* device = nullptr;  // null for a memory context
  std::function<void()> beforeRead;
  soft::DeviceTracking* tracking = nullptr;  // devices whose owner keeps one
  GdiObject* bitmap = nullptr;               // memory contexts only
  GdiObject* brush = nullptr;
  GdiObject* pen = nullptr;
};

}  // namespace platform

namespace soft {

Box Intersect(Box a, const Box& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  return a.Empty() ? Box{} : a;
}

Box Union(const Box& a, const Box& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top),
          std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

int Subtract(const Box& box, const Box& cut, Box parts[4]) {
  const Box inside = Intersect(box, cut);
  if (inside.Empty()) {
    parts[0] = box;
    return box.Empty() ? 0 : 1;
  }
  int count = 0;
  auto add = [&](const Box& part) {
    if (!part.Empty()) parts[count++] = part;
  };
  add({box.left, box.top, box.right, inside.top});
  add({box.left, inside.bottom, box.right, box.bottom});
  add({box.left, inside.top, inside.left, inside.bottom});
  add({inside.right, inside.top, box.right, inside.bottom});
  return count;
}

void CopyBox(const Surface& from, Surface& to, Box box) {
  box = Intersect(box, Box{0, 0, to.width, std::min(to.height, from.height)});
  if (box.Empty() || from.width != to.width) return;
  const std::size_t bytes = std::size_t(box.right - box.left) * 4;
  for (std::int64_t y = box.top; y < box.bottom; ++y) {
    const std::size_t at =
        std::size_t(y) * std::size_t(to.width) + std::size_t(box.left);
    std::memcpy(to.data() + at, from.data() + at, bytes);
  }
}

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

// The threads GYROSAV_THREADS asks for, or 0.
int ThreadsAskedFor() {
  if (const char* text = std::getenv("GYROSAV_THREADS")) {
    char* end = nullptr;
    const long threads = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && threads >= 1)
      return int(std::min(threads, 64L));
  }
  return 0;
}

DrawingOptions& options() {
  static DrawingOptions o = [] {
    DrawingOptions defaults;
    if (const int asked = ThreadsAskedFor()) {
      defaults.threads = asked;
    } else {
      const unsigned cores = std::thread::hardware_concurrency();
      defaults.threads = int(std::clamp(cores, 1u, 4u));
      defaults.threadUse = ThreadUse::ByWork;
    }
    return defaults;
  }();
  return o;
}

// The drawing threads for drawing of this work (bands.h).
int ThreadsFor(std::int64_t work) {
  return options().threadUse == ThreadUse::ByWork
             ? detail::ThreadsForWork(work, options().threads)
             : options().threads;
}

// The drawing recorded for one bitmap and not yet done. When it starts
// with a black fill over all of the bitmap's ink (a frame's clear), the
// bitmap is black after its first command, whatever its memory holds.
struct Recorded {
  GdiObject* destination = nullptr;
  std::vector<detail::Command> commands;
  bool startsBlack = false;
  // Bitmaps freed while the commands read them, kept until they are drawn.
  std::vector<GdiObject*> kept;
};

Recorded& recorded();

void Destroy(GdiObject* object) {
  detail::KeepSpare(object->surface.pixels);
  delete object;
}

// The pixels of the largest bitmap there is (the desktop's snapshot).
std::size_t LargestBitmap() {
  std::size_t largest = 0;
  for (const GdiObject* object : registry().objects)
    if (object->kind == GdiObject::Kind::Bitmap)
      largest = std::max(largest, object->surface.pixels.size());
  return largest;
}

// A black surface of `width` x `height`, in kept memory where it fits.
// Fresh memory for a large one has room for the largest bitmap there is, so
// that the pictures after it, none larger than the desktop, fit in it.
// Where none is kept after this one and no large bitmap is held for the
// record (the picture before, freed at its cycle's end), as with a run's
// first picture, memory is made ready for the next: the first picture is
// still shown when the second is made.
Surface BlackSurface(int width, int height) {
  const std::size_t count = std::size_t(width) * std::size_t(height);
  if (count < detail::kSpareLeast) return Surface(width, height, kBlack);
  Surface surface;
  if (detail::TakeSpare(count, surface.pixels)) {
    surface.width = width;
    surface.height = height;
  } else {
    surface = Surface(width, height, kBlack, std::max(count, LargestBitmap()));
  }
  bool held = false;
  for (const GdiObject* bitmap : recorded().kept)
    held |= bitmap->surface.pixels.capacity() >= detail::kSpareLeast;
  if (!held && !detail::HasSpare())
    detail::PrepareSpare(surface.pixels.capacity());
  return surface;
}

void ReleaseKept(Recorded& r) {
  for (GdiObject* bitmap : r.kept) Destroy(bitmap);
  r.kept.clear();
}

// Whether the record reads `surface`.
bool Reads(const Recorded& r, const Surface* surface) {
  for (const detail::Command& command : r.commands)
    if (command.source == surface) return true;
  return false;
}

Recorded& recorded() {
  static Recorded* r = new Recorded;
  return *r;
}

// The one rule that keeps recording invisible: whatever reads or writes the
// pixels of a bitmap that the record draws on or reads, other than through
// the record, first draws everything recorded. Pixels(), the only way to a
// bitmap's pixels, calls it, and so do the selection of the bitmap drawn
// on, Free() of it, and recording for another bitmap; a bitmap the record
// reads is kept for it when freed, and a copy that touches neither of the
// record's bitmaps is drawn at once beside it.
void Settle() {
  Recorded& r = recorded();
  r.startsBlack = false;
  if (r.commands.empty()) return;
  const Surface& out = r.destination->surface;
  detail::DropHidden(r.commands, out.width, out.height);
  detail::DrawInBands(r.destination->surface, r.commands, options().bandRows,
                      ThreadsFor(detail::WorkOf(r.commands)));
  r.commands.clear();
  r.destination = nullptr;
  ReleaseKept(r);
}

Surface& Pixels(GdiObject* bitmap) {
  Settle();
  return bitmap->surface;
}

// The fill `fill` made to cover `box`, its edges those of the box: for a
// fill of one colour (black), the same pixels there.
detail::Command Covering(detail::Command fill, const Box& box) {
  fill.box = box;
  fill.left = box.left;
  fill.top = box.top;
  fill.right = box.right;
  fill.bottom = box.bottom;
  return fill;
}

// `blackens`: a black fill over all of the bitmap's ink, after which
// nothing drawn before it shows.
void Record(GdiObject* destination, const detail::Command& command,
            bool blackens = false) {
  Recorded& r = recorded();
  if (r.destination != destination) {
    Settle();
    r.destination = destination;
  }
  if (blackens && r.startsBlack) {
    // The frames recorded since the first clear were shown elsewhere, or
    // never: leave them undrawn. The memory is still as it was before the
    // first clear, so one fill over both clears' boxes stands for them.
    r.commands.assign(
        1, Covering(command, Union(r.commands.front().box, command.box)));
    ReleaseKept(r);
    return;
  }
  if (r.commands.empty()) r.startsBlack = blackens;
  r.commands.push_back(command);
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
  Recorded& r = recorded();
  // A source of the record (a cycle's picture, at its end) is kept for it:
  // drawing the record now would be work that nothing may ever look at.
  const bool kept = object->kind == GdiObject::Kind::Bitmap &&
                    object != r.destination && Reads(r, &object->surface);
  if (!kept) Settle();
  registry().objects.erase(object);
  if (object->kind == GdiObject::Kind::Bitmap) --registry().bitmaps;
  if (kept) {
    r.kept.push_back(object);
  } else {
    Destroy(object);
  }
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
  return &Pixels(dc->bitmap);
}

// A tracked device about to be read, or drawn on other than whole.
void SettleDevice(DeviceContext* dc) {
  if (dc->device != nullptr && dc->tracking && dc->tracking->settle)
    dc->tracking->settle(dc->tracking->owner);
}

const Surface* ReadTarget(DeviceContext* dc) {
  if (dc->device != nullptr && dc->beforeRead) dc->beforeRead();
  SettleDevice(dc);
  detail::Destination kind;
  return Target(dc, &kind);
}

// ---- Ink: the box outside which a surface is known to be black ----------

Box Whole(const Surface& surface) {
  return {0, 0, surface.width, surface.height};
}

bool Covers(const Box& outer, const Box& inner) {
  return inner.Empty() ||
         (outer.left <= inner.left && outer.top <= inner.top &&
          outer.right >= inner.right && outer.bottom >= inner.bottom);
}

// Null when nothing is known of the context's pixels: a device without
// tracking, or the shared default bitmap.
Box* InkOf(DeviceContext* dc) {
  if (dc->device != nullptr) return dc->tracking ? &dc->tracking->ink : nullptr;
  return dc->bitmap->stock ? nullptr : &dc->bitmap->ink;
}

// Notes a box that an unscaled copy or a fill set whole.
void Covered(DeviceContext* dc, const Box& box) {
  if (dc->device != nullptr && dc->tracking)
    dc->tracking->covered = Union(dc->tracking->covered, box);
}

// Notes what a call wrote, and what lies outside the ink afterwards.
void Drew(DeviceContext* dc, const Box& written, const Box* newInk = nullptr) {
  if (Box* ink = InkOf(dc)) *ink = newInk ? *newInk : Union(*ink, written);
  if (dc->device != nullptr && dc->tracking) {
    dc->tracking->damage = Union(dc->tracking->damage, written);
  }
}

// A context whose drawing may be recorded: a colour bitmap of its own.
bool Records(const DeviceContext* dc) {
  return options().drawing == Drawing::Deferred && dc->device == nullptr &&
         !dc->bitmap->stock;
}

// The box of a rectangle with signed extents (a mirrored one covers
// x+width+1 .. x); never less than one pixel each way.
inline Box Reach(int x, int y, int width, int height) {
  return {
      std::min<std::int64_t>(x, std::int64_t(x) + width + 1),
      std::min<std::int64_t>(y, std::int64_t(y) + height + 1),
      std::max<std::int64_t>(std::int64_t(x) + width, std::int64_t(x) + 1),
      std::max<std::int64_t>(std::int64_t(y) + height, std::int64_t(y) + 1)};
}

// When the source rectangle reaches beyond `device`, fills `padded` with
// that rectangle's box, black outside the device (left empty when the box
// is too large to hold), and returns true.
bool PadBeyondEdges(const Surface& device, int x, int y, int width, int height,
                    Surface& padded) {
  if (width == 0 || height == 0) return false;
  const auto [left, top, right, bottom] = Reach(x, y, width, height);
  if (left >= 0 && top >= 0 && right <= device.width && bottom <= device.height)
    return false;
  if ((right - left) * (bottom - top) > kMaxBitmapPixels) return true;
  padded = Surface(int(right - left), int(bottom - top), kBlack);
  const std::int64_t x0 = std::max<std::int64_t>(left, 0);
  const std::int64_t x1 = std::min<std::int64_t>(right, device.width);
  for (std::int64_t row = std::max<std::int64_t>(top, 0);
       row < std::min<std::int64_t>(bottom, device.height); ++row) {
    for (std::int64_t column = x0; column < x1; ++column) {
      padded.at(int(column - left), int(row - top)) =
          device.at(int(column), int(row));
    }
  }
  return true;
}

}  // namespace

Surface::Surface(int w, int h, std::uint32_t fill, std::size_t capacity)
    : width(w), height(h) {
  const std::size_t count = std::size_t(w) * std::size_t(h);
  const std::size_t room = std::max(count, capacity);
  pixels.reserve(room);
  detail::AskForHugePages(pixels);
  pixels.assign(count, fill);
}

Surface Surface::Over(std::uint32_t* memory, int w, int h) {
  Surface surface;
  surface.width = w;
  surface.height = h;
  surface.lent_ = memory;
  return surface;
}

Surface::Surface(const Surface& other)
    : width(other.width), height(other.height), pixels(other.pixels) {
  if (other.lent_)
    pixels.assign(other.lent_, other.lent_ + std::size_t(width) * height);
}

Surface& Surface::operator=(const Surface& other) {
  if (this != &other) *this = Surface(other);
  return *this;
}

platform::Hdc CreateDeviceDC(Surface* device,
                             std::function<void()> beforeRead) {
  if (device == nullptr) return nullptr;
  DeviceContext* dc = NewContext();
  dc->device = device;
  dc->beforeRead = std::move(beforeRead);
  return dc;
}

platform::Hdc CreateTrackedDeviceDC(Surface* device, DeviceTracking* tracking) {
  platform::Hdc dc = CreateDeviceDC(device);
  if (dc != nullptr) dc->tracking = tracking;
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
    bitmap->surface = BlackSurface(int(w), int(h));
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
    case GdiObject::Kind::Brush: std::swap(dc->brush, object); return object;
    case GdiObject::Kind::Pen: std::swap(dc->pen, object); return object;
    case GdiObject::Kind::Bitmap: break;
  }
  if (dc->device != nullptr)
    return nullptr;  // only memory contexts hold bitmaps
  // Selection changes no pixels; the record is drawn first only where it
  // draws on one of the two bitmaps.
  if (recorded().destination == object || recorded().destination == dc->bitmap)
    Settle();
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

namespace {

bool ReferenceStretchBlt(DeviceContext* to, DeviceContext* from, int x, int y,
                         int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight) {
  const Surface* in = ReadTarget(from);
  detail::Destination kind;
  Surface* out = Target(to, &kind);

  // A device (the screen) reads black beyond its edges instead of cutting
  // the source rectangle: copy from a black-padded picture of that part.
  Surface padded;
  if (from->device != nullptr &&
      PadBeyondEdges(*in, sourceX, sourceY, sourceWidth, sourceHeight,
                     padded)) {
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

// An unscaled copy between a bitmap and a surface whose ink is known needs
// only the part where either is not black. Narrows the rectangle to it
// (false: nothing would change) and works out the destination's new ink.
bool NarrowToInk(const Box& destinationSurface, const Box& destinationInk,
                 const Surface& source, const Box& sourceInk, int& x, int& y,
                 int& width, int& height, int& sourceX, int& sourceY,
                 Box& newInk, Box& set) {
  const std::int64_t shiftX = std::int64_t(x) - sourceX;
  const std::int64_t shiftY = std::int64_t(y) - sourceY;
  const Box rectangle{x, y, std::int64_t(x) + width, std::int64_t(y) + height};
  auto shifted = [&](const Box& box) {
    if (box.Empty()) return Box{};
    return Box{box.left + shiftX, box.top + shiftY, box.right + shiftX,
               box.bottom + shiftY};
  };
  // What the whole copy would write, and the source's ink where it lands.
  const Box written = Intersect(Intersect(rectangle, destinationSurface),
                                shifted(Whole(source)));
  set = written;
  const Box landing = Intersect(shifted(sourceInk), written);
  newInk = Covers(written, destinationInk) ? landing
                                           : Union(destinationInk, landing);
  const Box changing = Intersect(written, Union(destinationInk, landing));
  if (changing.Empty()) return false;
  x = int(changing.left);
  y = int(changing.top);
  width = int(changing.right - changing.left);
  height = int(changing.bottom - changing.top);
  sourceX = int(changing.left - shiftX);
  sourceY = int(changing.top - shiftY);
  return true;
}

// A frame's present: an unscaled copy of a bitmap whose record starts
// black onto a device, where `changing` is the part of what it sets that
// is not black on both sides. Draws the record onto the device, moved to
// the copy's place and cut to `changing`, in place of drawing it into the
// bitmap and copying that: one pass less over the frame's memory. The
// bitmap keeps its record, drawn into it only when something reads it.
// False when the copy is not such a present, with nothing drawn.
bool DrawRecordOnto(Surface& device, const GdiObject* bitmap,
                    std::int64_t shiftX, std::int64_t shiftY,
                    const Box& changing) {
  const Recorded& r = recorded();
  if (options().drawing != Drawing::Deferred || r.destination != bitmap ||
      !r.startsBlack) {
    return false;
  }
  static std::vector<detail::Command> commands;
  commands.clear();
  // The bitmap is black after the clear: on the device, black where
  // either side is not.
  commands.push_back(Covering(r.commands.front(), changing));
  for (std::size_t i = 1; i < r.commands.size(); ++i) {
    detail::Command moved =
        detail::Moved(r.commands[i], shiftX, shiftY, changing);
    if (!moved.box.Empty()) commands.push_back(moved);
  }
  detail::DropHidden(commands, device.width, device.height);
  detail::DrawInBands(device, commands, options().bandRows,
                      ThreadsFor(detail::WorkOf(commands)));
  return true;
}

}  // namespace

bool StretchBlt(platform::Hdc destination, int x, int y, int width, int height,
                platform::Hdc source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, std::uint32_t rop) {
  DeviceContext* to = Live(destination);
  DeviceContext* from = Live(source);
  if (to == nullptr || from == nullptr || rop != platform::kSrcCopy)
    return false;
  // Every pixel the copy may write lies in its destination's box.
  const Box reach = Reach(x, y, width, height);
  if (options().drawing == Drawing::Reference) {
    SettleDevice(to);
    const bool result =
        ReferenceStretchBlt(to, from, x, y, width, height, sourceX, sourceY,
                            sourceWidth, sourceHeight);
    Drew(to, Intersect(Whole(to->device ? *to->device : to->bitmap->surface),
                       reach));
    return result;
  }
  // Between two bitmaps of their own: record the copy.
  const bool fromBitmap = from->device == nullptr && !from->bitmap->stock;
  if (Records(to) && fromBitmap && from->bitmap != to->bitmap) {
    const Surface& in = from->bitmap->surface;  // its size only
    const Surface& out = to->bitmap->surface;
    detail::Command command;
    command.kind = detail::Command::Kind::Copy;
    command.plan = detail::PlanStretch(out.width, out.height, x, y, width,
                                       height, in.width, in.height, sourceX,
                                       sourceY, sourceWidth, sourceHeight);
    command.box = command.plan.box;
    command.source = &in;
    if (command.box.Empty()) return command.plan.Succeeds();
    const Recorded& r = recorded();
    if (r.destination != nullptr && r.destination != to->bitmap &&
        r.destination != from->bitmap && !Reads(r, &out)) {
      // Another bitmap's record neither touches this copy's pixels nor is
      // touched by it: the copy is drawn now, and the record left be (the
      // next cycle's picture, made while the last frame's record stands).
      detail::DrawInBands(to->bitmap->surface, {command}, options().bandRows,
                          ThreadsFor(detail::WorkOf({command})));
    } else {
      Record(to->bitmap, command);
    }
    Drew(to, command.box);
    return command.plan.Succeeds();
  }

  detail::Destination kind;
  Surface* out = Target(to, &kind);
  if (kind == detail::Destination::Monochrome || !fromBitmap) {
    SettleDevice(to);
    const bool result =
        ReferenceStretchBlt(to, from, x, y, width, height, sourceX, sourceY,
                            sourceWidth, sourceHeight);
    Drew(to, Intersect(Whole(*out), reach));
    return result;
  }
  GdiObject* const picture = from->bitmap;
  const Surface& in = picture->surface;  // brought up to date below
  Box newInk;
  const Box* inkAfter = nullptr;
  Box* destinationInk = InkOf(to);
  if (width == sourceWidth && height == sourceHeight && width > 0 &&
      height > 0 && destinationInk != nullptr) {
    Box set;
    const bool changes =
        NarrowToInk(Whole(*out), *destinationInk, in, from->bitmap->ink, x, y,
                    width, height, sourceX, sourceY, newInk, set);
    Covered(to, set);
    if (!changes) {
      *destinationInk = newInk;
      return true;
    }
    const Box changing{x, y, std::int64_t(x) + width, std::int64_t(y) + height};
    if (to->device != nullptr &&
        DrawRecordOnto(*out, picture, std::int64_t(x) - sourceX,
                       std::int64_t(y) - sourceY, changing)) {
      Drew(to, changing, &newInk);
      return true;
    }
    sourceWidth = width;
    sourceHeight = height;
    inkAfter = &newInk;
  } else {
    SettleDevice(to);
  }
  Pixels(picture);
  const detail::StretchPlan plan = detail::PlanStretch(
      out->width, out->height, x, y, width, height, in.width, in.height,
      sourceX, sourceY, sourceWidth, sourceHeight);
  if (&in == out) {
    const Surface copy = in;
    detail::DrawPlan(plan, *out, copy, plan.box.top, plan.box.bottom, nullptr);
  } else if (options().drawing == Drawing::Deferred) {
    // A large plain copy (the present of a 4K frame) by rows on the
    // drawing threads.
    detail::DrawPlanInRows(plan, *out, in,
                           ThreadsFor(detail::WorkOfCopy(plan)));
  } else {
    detail::DrawPlan(plan, *out, in, plan.box.top, plan.box.bottom, nullptr);
  }
  if (plan.box.Empty()) {
    if (inkAfter) *destinationInk = *inkAfter;
  } else {
    Drew(to, plan.box, inkAfter);
  }
  return plan.Succeeds();
}

bool BitBlt(platform::Hdc destination, int x, int y, int width, int height,
            platform::Hdc source, int sourceX, int sourceY, std::uint32_t rop) {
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

  auto store = [dc](std::uint32_t v) {
    const bool monochrome = dc->device == nullptr && dc->bitmap->monochrome;
    return monochrome && v != kWhite ? kBlack : v;
  };
  detail::Command fill;
  fill.left = left;
  fill.top = top;
  fill.right = right;
  fill.bottom = bottom;
  fill.pen = store(dc->pen->color);
  fill.brush = store(dc->brush->color);
  const Surface& size = dc->device ? *dc->device : dc->bitmap->surface;
  fill.box = Intersect(Whole(size), Box{left, top, right, bottom});
  Covered(dc, fill.box);
  // All black over a surface whose ink is known: only the ink changes.
  Box* ink = InkOf(dc);
  Box newInk;
  const Box* inkAfter = nullptr;
  if (options().drawing != Drawing::Reference && ink != nullptr &&
      fill.pen == kBlack && fill.brush == kBlack) {
    const Box before = *ink;
    newInk = Covers(fill.box, before) ? Box{} : before;
    inkAfter = &newInk;
    fill.box = Intersect(fill.box, before);
  }
  if (fill.box.Empty()) {
    if (inkAfter) *ink = *inkAfter;
    return true;
  }
  if (Records(dc)) {
    Record(dc->bitmap, fill, inkAfter != nullptr && inkAfter->Empty());
  } else {
    detail::Destination kind;
    Surface* out = Target(dc, &kind);
    detail::DrawCommand(fill, *out, fill.box.top, fill.box.bottom, nullptr);
  }
  Drew(dc, fill.box, inkAfter);
  return true;
}

const Surface* SurfaceOf(platform::Hdc dcHandle) {
  DeviceContext* dc = Live(dcHandle);
  if (dc == nullptr) return nullptr;
  if (dc->device != nullptr) return dc->device;
  if (dc->bitmap->stock) return nullptr;
  return &Pixels(dc->bitmap);
}

const Surface* SurfaceOf(platform::Hgdiobj objectHandle) {
  GdiObject* object = Live(objectHandle);
  if (object == nullptr || object->kind != GdiObject::Kind::Bitmap ||
      object->stock) {
    return nullptr;
  }
  return &Pixels(object);
}

DrawingOptions CurrentDrawingOptions() { return options(); }

void SetDrawingOptions(const DrawingOptions& o) {
  Settle();
  options() = o;
  options().threads = std::max(o.threads, 1);
  options().bandRows = std::max(o.bandRows, 1);
}

int LiveDeviceContexts() { return int(registry().contexts.size()); }
int LiveBitmaps() { return registry().bitmaps; }

}  // namespace soft
