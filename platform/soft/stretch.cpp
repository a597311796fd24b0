// Stretched and plain copies between software surfaces, pixel for pixel as
// Wine's GDI makes them in the default stretch mode (BLACKONWHITE).
//
// How GDI does it, axis by axis:
//   - Each rectangle's visible part is its bounding box (a mirrored extent
//     w < 0 covers x+w+1 .. x) cut to its surface.
//   - Equal extents (signs included) are a plain shifted copy of the part
//     that is visible in both.
//   - Otherwise the visible parts are mapped onto each other with integer
//     division and one pixel of slack each way; a mirrored source that is
//     cut by the edge of its surface shifts the destination instead.
//   - A destination extent of exactly 1 drops the last source pixel.
//   - Shrinking n pixels to m, source pixel i lands on destination pixel
//     ((2i+1)m-1) div 2n, and every destination pixel is the bitwise AND of
//     what lands on it; enlarging, destination pixel j copies source pixel
//     ((2j+1)n-1) div 2m. Only the steps whose two ends are both visible
//     are made.
// Lacking: every other raster operation and stretch mode.
#include "platform/soft/stretch.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <utility>
#include <vector>

namespace soft::detail {
namespace {

using Int = std::int64_t;
using Unsigned = std::uint64_t;

struct Range {
  Int lo = 0;
  Int hi = 0;  // exclusive
  bool Empty() const { return lo >= hi; }
};

Range Intersect(Range a, Range b) {
  return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// The pixels a signed extent covers.
Range Bounds(Int start, Int length) {
  if (length < 0) return {start + length + 1, start + 1};
  return {start, start + length};
}

// One axis of a copy.
struct Axis {
  Int dst, dstLength;
  Range dstVisible;
  Int src, srcLength;
  Range srcVisible;
};

// An axis whose rectangles are cut to surfaces of dstSurface and srcSurface
// pixels.
inline Axis MakeAxis(Int dst, Int dstLength, Int dstSurface, Int src,
                     Int srcLength, Int srcSurface) {
  return {dst, dstLength, Intersect(Bounds(dst, dstLength), {0, dstSurface}),
          src, srcLength, Intersect(Bounds(src, srcLength), {0, srcSurface})};
}

// Maps the visible source into the destination and back, each time with a
// pixel of slack, as GDI does before it stretches. False when nothing is
// left visible.
bool Narrow(Axis& a) {
  const Int towardSource = -a.src - (a.srcLength < 0 ? 1 : 0);
  Int lo = (a.srcVisible.lo + towardSource) * a.dstLength / a.srcLength;
  Int hi = (a.srcVisible.hi + towardSource) * a.dstLength / a.srcLength;
  if (lo > hi) std::swap(lo, hi);

  // A mirrored source that does not fit in its surface moves the
  // destination rather than flipping it. The comparisons are GDI's own,
  // off by one on the far side included.
  if (a.srcLength < 0 && a.dstLength > 0 &&
      (a.src + a.srcLength + 1 < a.srcVisible.lo || a.src > a.srcVisible.hi)) {
    a.dst += (a.dstLength - hi) - lo;
  } else if (a.srcLength > 0 && a.dstLength < 0 &&
             (a.src < a.srcVisible.lo ||
              a.src + a.srcLength > a.srcVisible.hi)) {
    a.dst -= hi - (a.dstLength - lo);
  }

  a.dstVisible = Intersect(a.dstVisible, {a.dst + lo - 1, a.dst + hi + 1});
  if (a.dstVisible.Empty()) return false;

  const Int towardDestination = -a.dst - (a.dstLength < 0 ? 1 : 0);
  Int srcLo =
      a.src + (a.dstVisible.lo + towardDestination) * a.srcLength / a.dstLength;
  Int srcHi =
      a.src + (a.dstVisible.hi + towardDestination) * a.srcLength / a.dstLength;
  if (srcLo > srcHi) std::swap(srcLo, srcHi);
  a.srcVisible = Intersect(a.srcVisible, {srcLo - 1, srcHi + 1});
  return !a.srcVisible.Empty();
}

// The offsets k (0 <= k < length) whose pixel start +- k lies in `visible`.
Range Offsets(Int start, Int length, Range visible) {
  Range offsets = length < 0
                      ? Range{start - visible.hi + 1, start - visible.lo + 1}
                      : Range{visible.lo - start, visible.hi - start};
  return Intersect(offsets, {0, std::abs(length)});
}

// Where the source pixels of one axis go: destination pixels first,
// first + 1, ... each take the AND of source pixels lo[t] .. hi[t].
struct AxisMap {
  Int first = 0;
  std::vector<std::int32_t> lo, hi;
  Int widest = 1;  // the most source pixels any destination pixel takes
};

// floor((2bp + a) / 2a), kept as quotient and remainder while p counts up:
// the first offset k whose minor((2k+1)a - 1) div 2b reaches p.
class Reach {
 public:
  Reach(Unsigned a, Unsigned b, Unsigned p)
      : twoA_(2 * a),
        stepQuotient_((2 * b) / twoA_),
        stepRemainder_((2 * b) % twoA_) {
    const Unsigned numerator = 2 * b * p + a;
    quotient_ = Int(numerator / twoA_);
    remainder_ = numerator % twoA_;
  }
  Int value() const { return quotient_; }
  void Next() {
    quotient_ += Int(stepQuotient_);
    remainder_ += stepRemainder_;
    if (remainder_ >= twoA_) {
      remainder_ -= twoA_;
      ++quotient_;
    }
  }

 private:
  Unsigned twoA_, stepQuotient_, stepRemainder_;
  Int quotient_ = 0;
  Unsigned remainder_ = 0;
};

// minor(k) = ((2k+1)a - 1) div 2b.
Int Minor(Unsigned a, Unsigned b, Int k) {
  return Int(((2 * Unsigned(k) + 1) * a - 1) / (2 * b));
}

// The steps of one axis whose both ends are visible. Along the longer side
// ("major", length b) every offset k is a step; the shorter side ("minor",
// length a) follows minor(k).
struct Steps {
  bool shrinking = false;
  Unsigned a = 0, b = 0;
  Range srcOffsets, written;  // written: the destination offsets p
  Int srcStep = 1, dstStep = 1;
};

// False when no step is visible.
bool AxisSteps(const Axis& axis, Steps& steps) {
  const Int n = std::abs(axis.srcLength);
  const Int m = std::abs(axis.dstLength);
  steps.shrinking = n > m;
  steps.a = Unsigned(steps.shrinking ? m : n);
  steps.b = Unsigned(steps.shrinking ? n : m);
  const Unsigned a = steps.a, b = steps.b;
  steps.srcOffsets = Offsets(axis.src, axis.srcLength, axis.srcVisible);
  const Range srcOffsets = steps.srcOffsets;
  const Range dstOffsets = Offsets(axis.dst, axis.dstLength, axis.dstVisible);
  if (srcOffsets.Empty() || dstOffsets.Empty()) return false;
  steps.srcStep = axis.srcLength < 0 ? -1 : 1;
  steps.dstStep = axis.dstLength < 0 ? -1 : 1;
  if (steps.shrinking) {
    steps.written = Intersect(dstOffsets, {Minor(a, b, srcOffsets.lo),
                                           Minor(a, b, srcOffsets.hi - 1) + 1});
  } else {
    steps.written =
        Intersect(dstOffsets, {Reach(a, b, Unsigned(srcOffsets.lo)).value(),
                               Reach(a, b, Unsigned(srcOffsets.hi)).value()});
  }
  return !steps.written.Empty();
}

bool MapAxis(const Axis& axis, AxisMap& map) {
  map.lo.clear();
  map.hi.clear();
  map.widest = 1;
  Steps steps;
  if (!AxisSteps(axis, steps)) return false;
  const bool shrinking = steps.shrinking;
  const Unsigned a = steps.a, b = steps.b;
  const Range srcOffsets = steps.srcOffsets, written = steps.written;
  const Int srcStep = steps.srcStep, dstStep = steps.dstStep;

  const std::size_t count = std::size_t(written.hi - written.lo);
  map.lo.resize(count);
  map.hi.resize(count);
  // Stored by ascending destination coordinate.
  map.first = dstStep > 0 ? axis.dst + written.lo : axis.dst - (written.hi - 1);
  std::int32_t* lo = map.lo.data() + (dstStep > 0 ? 0 : count - 1);
  std::int32_t* hi = map.hi.data() + (dstStep > 0 ? 0 : count - 1);
  const std::ptrdiff_t advance = dstStep;
  if (shrinking) {
    // Destination offset p takes the source offsets [reach(p), reach(p+1)).
    Reach reach(a, b, Unsigned(written.lo));
    Int widest = 1;
    for (Int p = written.lo; p < written.hi;
         ++p, lo += advance, hi += advance) {
      const Int from = std::max(reach.value(), srcOffsets.lo);
      reach.Next();
      const Int to = std::min(reach.value(), srcOffsets.hi) - 1;
      widest = std::max(widest, to - from + 1);
      if (srcStep > 0) {
        *lo = std::int32_t(axis.src + from);
        *hi = std::int32_t(axis.src + to);
      } else {
        *lo = std::int32_t(axis.src - to);
        *hi = std::int32_t(axis.src - from);
      }
    }
    map.widest = widest;
  } else {
    // Destination offset j copies source offset minor(j), counted up
    // without division.
    const Unsigned twoB = 2 * b;
    Unsigned numerator = (2 * Unsigned(written.lo) + 1) * a - 1;
    Int minor = Int(numerator / twoB);
    Unsigned remainder = numerator % twoB;
    for (Int j = written.lo; j < written.hi;
         ++j, lo += advance, hi += advance) {
      const std::int32_t src = std::int32_t(axis.src + srcStep * minor);
      *lo = src;
      *hi = src;
      remainder += 2 * a;
      if (remainder >= twoB) {
        remainder -= twoB;
        ++minor;
      }
    }
  }
  return true;
}

std::uint32_t Store(Destination kind, std::uint32_t value) {
  if (kind == Destination::Color) return value;
  return value == 0x00FFFFFFu ? value : 0;
}

// A copy between two rectangles of the same size: destination pixel p comes
// from source pixel p - shift; only pixels inside both surfaces move.
void ShiftedCopy(Surface& dst, Destination kind, Range columns, Range rows,
                 const Surface& src, Int shiftX, Int shiftY) {
  columns = Intersect(columns, {shiftX, shiftX + src.width});
  rows = Intersect(rows, {shiftY, shiftY + src.height});
  if (columns.Empty() || rows.Empty()) return;
  for (Int y = rows.lo; y < rows.hi; ++y) {
    assert(y >= 0 && y < dst.height && y - shiftY < src.height);
    const std::uint32_t* in = &src.data()[std::size_t(y - shiftY) * src.width];
    std::uint32_t* out = &dst.data()[std::size_t(y) * dst.width];
    if (kind == Destination::Color) {
      std::copy(in + (columns.lo - shiftX), in + (columns.hi - shiftX),
                out + columns.lo);
    } else {
      for (Int x = columns.lo; x < columns.hi; ++x)
        out[x] = Store(kind, in[x - shiftX]);
    }
  }
}

}  // namespace

bool StretchCopy(Surface& destination, Destination kind, int x, int y,
                 int width, int height, const Surface& sourceSurface,
                 int sourceX, int sourceY, int sourceWidth, int sourceHeight) {
  Axis h = MakeAxis(x, width, destination.width, sourceX, sourceWidth,
                    sourceSurface.width);
  Axis v = MakeAxis(y, height, destination.height, sourceY, sourceHeight,
                    sourceSurface.height);
  // Nothing visible on either side: GDI draws nothing and reports success.
  if (h.srcVisible.Empty() || v.srcVisible.Empty() || h.dstVisible.Empty() ||
      v.dstVisible.Empty()) {
    return true;
  }

  // Reading and writing one surface: read from a copy of it.
  Surface copy;
  const Surface* source = &sourceSurface;
  if (source == &destination) {
    copy = sourceSurface;
    source = &copy;
  }

  if (width == sourceWidth && height == sourceHeight) {
    ShiftedCopy(destination, kind,
                Intersect(h.dstVisible, {h.srcVisible.lo + x - sourceX,
                                         h.srcVisible.hi + x - sourceX}),
                Intersect(v.dstVisible, {v.srcVisible.lo + y - sourceY,
                                         v.srcVisible.hi + y - sourceY}),
                *source, Int(x) - sourceX, Int(y) - sourceY);
    return true;
  }

  if (!Narrow(h) || !Narrow(v)) return true;

  // A one-pixel destination takes one source pixel fewer.
  if (h.dstLength == 1 && h.srcLength > 1) --h.srcLength;
  if (v.dstLength == 1 && v.srcLength > 1) --v.srcLength;

  if (h.dstLength == h.srcLength && v.dstLength == v.srcLength) {
    // The sizes now agree: GDI copies the visible destination from the
    // corner of the visible source.
    ShiftedCopy(destination, kind, h.dstVisible, v.dstVisible, *source,
                h.dstVisible.lo - h.srcVisible.lo,
                v.dstVisible.lo - v.srcVisible.lo);
    return true;
  }

  static thread_local AxisMap columns, rows;
  if (!MapAxis(v, rows) || !MapAxis(h, columns)) return false;

  const std::size_t span = columns.lo.size();
  if (span == 1 && columns.widest == 1) {
    // One column, as the strips of a spin: walk down it directly.
    const std::int32_t sx = columns.lo[0];
    assert(sx >= 0 && sx < source->width);
    std::uint32_t* out = &destination.data()[std::size_t(columns.first)];
    const std::uint32_t* in = &source->data()[std::size_t(sx)];
    const std::size_t inStride = std::size_t(source->width);
    const std::size_t outStride = std::size_t(destination.width);
    for (std::size_t r = 0; r < rows.lo.size(); ++r) {
      assert(rows.lo[r] >= 0 && rows.hi[r] < source->height);
      std::uint32_t value = in[std::size_t(rows.lo[r]) * inStride];
      for (std::int32_t sy = rows.lo[r] + 1; sy <= rows.hi[r]; ++sy) {
        value &= in[std::size_t(sy) * inStride];
      }
      out[std::size_t(rows.first + Int(r)) * outStride] = Store(kind, value);
    }
    return true;
  }
  const std::int32_t* lo = columns.lo.data();
  const std::int32_t* hi = columns.hi.data();
  for (std::size_t r = 0; r < rows.lo.size(); ++r) {
    const Int y = rows.first + Int(r);
    assert(y >= 0 && y < destination.height);
    assert(columns.first >= 0 &&
           columns.first + Int(span) <= destination.width);
    std::uint32_t* out =
        &destination.data()[std::size_t(y) * destination.width + columns.first];
    for (Int sy = rows.lo[r]; sy <= rows.hi[r]; ++sy) {
      assert(sy >= 0 && sy < source->height);
      const std::uint32_t* in =
          &source->data()[std::size_t(sy) * source->width];
      const bool first = sy == rows.lo[r];
      // The AND of one or two source pixels is in[lo] & in[hi].
      if (columns.widest == 1 && first) {
        for (std::size_t t = 0; t < span; ++t) out[t] = in[lo[t]];
      } else if (columns.widest == 1) {
        for (std::size_t t = 0; t < span; ++t) out[t] &= in[lo[t]];
      } else if (columns.widest == 2 && first) {
        for (std::size_t t = 0; t < span; ++t) out[t] = in[lo[t]] & in[hi[t]];
      } else if (columns.widest == 2) {
        for (std::size_t t = 0; t < span; ++t) out[t] &= in[lo[t]] & in[hi[t]];
      } else {
        for (std::size_t t = 0; t < span; ++t) {
          assert(lo[t] >= 0 && hi[t] < source->width);
          std::uint32_t value = in[lo[t]];
          for (std::int32_t sx = lo[t] + 1; sx <= hi[t]; ++sx) value &= in[sx];
          out[t] = first ? value : (out[t] & value);
        }
      }
    }
    if (kind == Destination::Monochrome) {
      for (std::size_t t = 0; t < span; ++t) out[t] = Store(kind, out[t]);
    }
  }
  return true;
}

namespace {

AxisWalk ToWalk(const Axis& axis, const Steps& steps) {
  AxisWalk walk;
  walk.dst = axis.dst;
  walk.src = axis.src;
  walk.dstStep = int(steps.dstStep);
  walk.srcStep = int(steps.srcStep);
  walk.first = steps.written.lo;
  walk.last = steps.written.hi;
  walk.shrinking = steps.shrinking;
  walk.a = steps.a;
  walk.b = steps.b;
  walk.srcLo = steps.srcOffsets.lo;
  walk.srcHi = steps.srcOffsets.hi;
  return walk;
}

// The destination pixels of a walk's written offsets.
Range Written(const AxisWalk& walk) {
  if (walk.dstStep > 0) return {walk.dst + walk.first, walk.dst + walk.last};
  return {walk.dst - (walk.last - 1), walk.dst - walk.first + 1};
}

StretchPlan ShiftPlan(Range columns, Range rows, Int shiftX, Int shiftY,
                      int sourceWidth, int sourceHeight) {
  columns = Intersect(columns, {shiftX, shiftX + sourceWidth});
  rows = Intersect(rows, {shiftY, shiftY + sourceHeight});
  StretchPlan plan;
  if (columns.Empty() || rows.Empty()) return plan;  // Nothing
  plan.kind = StretchPlan::Kind::Shift;
  plan.box = {columns.lo, rows.lo, columns.hi, rows.hi};
  plan.shiftX = shiftX;
  plan.shiftY = shiftY;
  return plan;
}

}  // namespace

// The same decisions as StretchCopy, in the same order.
StretchPlan PlanStretch(int destinationWidth, int destinationHeight, int x,
                        int y, int width, int height, int sourceSurfaceWidth,
                        int sourceSurfaceHeight, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight) {
  Axis h = MakeAxis(x, width, destinationWidth, sourceX, sourceWidth,
                    sourceSurfaceWidth);
  Axis v = MakeAxis(y, height, destinationHeight, sourceY, sourceHeight,
                    sourceSurfaceHeight);
  StretchPlan plan;
  if (h.srcVisible.Empty() || v.srcVisible.Empty() || h.dstVisible.Empty() ||
      v.dstVisible.Empty()) {
    return plan;
  }
  if (width == sourceWidth && height == sourceHeight) {
    return ShiftPlan(Intersect(h.dstVisible, {h.srcVisible.lo + x - sourceX,
                                              h.srcVisible.hi + x - sourceX}),
                     Intersect(v.dstVisible, {v.srcVisible.lo + y - sourceY,
                                              v.srcVisible.hi + y - sourceY}),
                     Int(x) - sourceX, Int(y) - sourceY, sourceSurfaceWidth,
                     sourceSurfaceHeight);
  }
  if (!Narrow(h) || !Narrow(v)) return plan;
  if (h.dstLength == 1 && h.srcLength > 1) --h.srcLength;
  if (v.dstLength == 1 && v.srcLength > 1) --v.srcLength;
  if (h.dstLength == h.srcLength && v.dstLength == v.srcLength) {
    return ShiftPlan(h.dstVisible, v.dstVisible,
                     h.dstVisible.lo - h.srcVisible.lo,
                     v.dstVisible.lo - v.srcVisible.lo, sourceSurfaceWidth,
                     sourceSurfaceHeight);
  }
  Steps rows, columns;
  if (!AxisSteps(v, rows) || !AxisSteps(h, columns)) {
    plan.kind = StretchPlan::Kind::Refused;
    return plan;
  }
  plan.kind = StretchPlan::Kind::Walk;
  plan.h = ToWalk(h, columns);
  plan.v = ToWalk(v, rows);
  const Range written = Written(plan.h), writtenRows = Written(plan.v);
  plan.box = {written.lo, writtenRows.lo, written.hi, writtenRows.hi};
  PrepareWalk(plan);
  return plan;
}

StretchPlan CutPlan(StretchPlan plan, const Box& clip) {
  const Box box = Intersect(plan.box, clip);
  if (box.Empty()) return StretchPlan{};
  if (plan.kind == StretchPlan::Kind::Walk) {
    // A walk's offsets are numbered from its first pixel whichever way it
    // steps; the cut keeps those that land in [lo, hi).
    auto cut = [](AxisWalk& walk, Int lo, Int hi) {
      if (walk.dstStep > 0) {
        walk.first = std::max(walk.first, lo - walk.dst);
        walk.last = std::min(walk.last, hi - walk.dst);
      } else {
        walk.first = std::max(walk.first, walk.dst - hi + 1);
        walk.last = std::min(walk.last, walk.dst - lo + 1);
      }
    };
    cut(plan.h, box.left, box.right);
    cut(plan.v, box.top, box.bottom);
    PrepareWalk(plan);
  }
  plan.box = box;
  return plan;
}

}  // namespace soft::detail
