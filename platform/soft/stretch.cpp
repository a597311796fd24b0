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
  bool Holds(Int value) const { return value >= lo && value < hi; }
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
  Int srcLo = a.src + (a.dstVisible.lo + towardDestination) * a.srcLength /
                          a.dstLength;
  Int srcHi = a.src + (a.dstVisible.hi + towardDestination) * a.srcLength /
                          a.dstLength;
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

// A destination pixel and the source pixels (first..last, ascending) that
// make it.
struct Step {
  Int dst;
  Int srcFirst, srcLast;
};

// The steps of one axis whose both ends are visible, in order of the
// destination coordinate. False when there is none.
//
// Along the longer side ("major", length b) every offset k is a step; the
// shorter side ("minor", length a) follows minor(k) = ((2k+1)a - 1) div 2b.
bool Walk(const Axis& axis, std::vector<Step>& steps) {
  steps.clear();
  const Int n = std::abs(axis.srcLength);
  const Int m = std::abs(axis.dstLength);
  const bool shrinking = n > m;
  const Unsigned a = Unsigned(shrinking ? m : n);
  const Unsigned b = Unsigned(shrinking ? n : m);

  Range major = shrinking ? Offsets(axis.src, axis.srcLength, axis.srcVisible)
                          : Offsets(axis.dst, axis.dstLength, axis.dstVisible);
  Range minor = shrinking ? Offsets(axis.dst, axis.dstLength, axis.dstVisible)
                          : Offsets(axis.src, axis.srcLength, axis.srcVisible);
  if (major.Empty() || minor.Empty()) return false;

  // minor(k) >= p  <=>  k >= ceil((2bp - a + 1) / 2a), for p >= 1.
  auto firstReaching = [a, b](Unsigned p) -> Int {
    if (p == 0) return 0;
    return Int((2 * b * p - a + 1 + 2 * a - 1) / (2 * a));
  };
  Range offsets = Intersect(major, {firstReaching(Unsigned(minor.lo)),
                                    firstReaching(Unsigned(minor.hi))});
  if (offsets.Empty()) return false;

  const Int srcStep = axis.srcLength < 0 ? -1 : 1;
  const Int dstStep = axis.dstLength < 0 ? -1 : 1;
  // minor(k) kept as quotient and remainder of ((2k+1)a - 1) / 2b.
  Unsigned numerator = (2 * Unsigned(offsets.lo) + 1) * a - 1;
  Int quotient = Int(numerator / (2 * b));
  Unsigned remainder = numerator % (2 * b);
  steps.reserve(std::size_t(offsets.hi - offsets.lo));
  for (Int k = offsets.lo; k < offsets.hi; ++k) {
    if (shrinking) {
      Int src = axis.src + srcStep * k;
      Int dst = axis.dst + dstStep * quotient;
      if (!steps.empty() && steps.back().dst == dst) {
        steps.back().srcFirst = std::min(steps.back().srcFirst, src);
        steps.back().srcLast = std::max(steps.back().srcLast, src);
      } else {
        steps.push_back({dst, src, src});
      }
    } else {
      Int src = axis.src + srcStep * quotient;
      steps.push_back({axis.dst + dstStep * k, src, src});
    }
    remainder += 2 * a;
    if (remainder >= 2 * b) {
      remainder -= 2 * b;
      ++quotient;
    }
  }
  if (dstStep < 0) std::reverse(steps.begin(), steps.end());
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
    const std::uint32_t* in = &src.pixels[std::size_t(y - shiftY) * src.width];
    std::uint32_t* out = &dst.pixels[std::size_t(y) * dst.width];
    for (Int x = columns.lo; x < columns.hi; ++x) {
      out[x] = Store(kind, in[x - shiftX]);
    }
  }
}

}  // namespace

bool StretchCopy(Surface& destination, Destination kind, int x, int y,
                 int width, int height, const Surface& sourceSurface,
                 int sourceX, int sourceY, int sourceWidth, int sourceHeight) {
  const Range dstSurfaceX{0, destination.width};
  const Range dstSurfaceY{0, destination.height};
  Axis h{x, width, Intersect(Bounds(x, width), dstSurfaceX),
         sourceX, sourceWidth,
         Intersect(Bounds(sourceX, sourceWidth), {0, sourceSurface.width})};
  Axis v{y, height, Intersect(Bounds(y, height), dstSurfaceY),
         sourceY, sourceHeight,
         Intersect(Bounds(sourceY, sourceHeight), {0, sourceSurface.height})};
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

  static thread_local std::vector<Step> columns, rows;
  if (!Walk(v, rows) || !Walk(h, columns)) return false;

  bool singleColumns = true;
  for (const Step& column : columns) {
    if (column.srcFirst != column.srcLast) {
      singleColumns = false;
      break;
    }
  }

  for (const Step& row : rows) {
    assert(row.dst >= 0 && row.dst < destination.height);
    std::uint32_t* out = &destination.pixels[std::size_t(row.dst) * destination.width];
    for (Int sy = row.srcFirst; sy <= row.srcLast; ++sy) {
      assert(sy >= 0 && sy < source->height);
      const std::uint32_t* in = &source->pixels[std::size_t(sy) * source->width];
      const bool first = sy == row.srcFirst;
      for (const Step& column : columns) {
        assert(column.dst >= 0 && column.dst < destination.width);
        assert(column.srcFirst >= 0 && column.srcLast < source->width);
        std::uint32_t value = in[column.srcFirst];
        if (!singleColumns) {
          for (Int sx = column.srcFirst + 1; sx <= column.srcLast; ++sx) value &= in[sx];
        }
        out[column.dst] = first ? value : (out[column.dst] & value);
      }
    }
    if (kind == Destination::Monochrome) {
      for (const Step& column : columns) out[column.dst] = Store(kind, out[column.dst]);
    }
  }
  return true;
}

}  // namespace soft::detail
