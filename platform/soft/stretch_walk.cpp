// The fast stretched copies: a planned copy (PlanStretch) drawn row range
// by row range without tables. Along each line one quotient/remainder step
// per destination pixel finds its source pixel or run of source pixels;
// the ends of a shrinking line, where the visible source cuts the run,
// are drawn apart from the inner loop. The pixels are those of the
// reference copy, StretchCopy, which the tests hold them against.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/soft/stretch.h"

namespace soft::detail {
namespace {

using Int = std::int64_t;
using Unsigned = std::uint64_t;
using Index = std::ptrdiff_t;

enum class Put { Store, And };

template <Put put>
inline void Write(std::uint32_t& out, std::uint32_t value) {
  if constexpr (put == Put::Store) {
    out = value;
  } else {
    out &= value;
  }
}

// The walk of one axis standing at destination offset p: enlarging, the
// source offset `current`; shrinking, the run [current, following).
struct Position {
  Int current = 0, following = 0;
  Unsigned remainder = 0;
};

Position Seek(const AxisWalk& walk, Int p) {
  Position at;
  if (walk.shrinking) {
    const Unsigned twoA = 2 * walk.a;
    at.current = Int((2 * walk.b * Unsigned(p) + walk.a) / twoA);
    const Unsigned next = 2 * walk.b * Unsigned(p + 1) + walk.a;
    at.following = Int(next / twoA);
    at.remainder = next % twoA;
  } else {
    const Unsigned numerator = (2 * Unsigned(p) + 1) * walk.a - 1;
    at.current = Int(numerator / (2 * walk.b));
    at.remainder = numerator % (2 * walk.b);
  }
  return at;
}

void Advance(const AxisWalk& walk, Position& at) {
  if (walk.shrinking) {
    const Unsigned twoA = 2 * walk.a;
    at.current = at.following;
    at.following += Int((2 * walk.b) / twoA);
    at.remainder += (2 * walk.b) % twoA;
    if (at.remainder >= twoA) {
      at.remainder -= twoA;
      ++at.following;
    }
  } else {
    at.remainder += 2 * walk.a;
    if (at.remainder >= 2 * walk.b) {
      at.remainder -= 2 * walk.b;
      ++at.current;
    }
  }
}

// The source offsets that destination offset p takes, cut to the visible
// source (which only ever cuts the first and the last run).
void Run(const AxisWalk& walk, const Position& at, Int* from, Int* to) {
  if (!walk.shrinking) {
    *from = *to = at.current;
    return;
  }
  *from = std::max(at.current, walk.srcLo);
  *to = std::min(at.following, walk.srcHi) - 1;
}

// One line of a copy: destination offsets [p, end) of `walk`. `out` is the
// pixel of offset p and moves by outStride; source offset k is
// in[base + k * inStride].
// Columns: lines 16 pixels aside are the ones the copies after this one
// will need, and no prefetcher guesses a walk down a column; with
// `prefetch`, each step asks for the pixels outAhead and inAhead away.
enum class Prefetch { No, Yes };

template <Put put, Prefetch prefetch = Prefetch::No>
void Line(std::uint32_t* out, Index outStride, const std::uint32_t* in,
          Index base, Index inStride, const AxisWalk& walk, Position& at, Int p,
          Int end, Index outAhead = 0, Index inAhead = 0) {
  auto ask = [&](const std::uint32_t* pixel, const std::uint32_t* source) {
    if constexpr (prefetch == Prefetch::Yes) {
      __builtin_prefetch(pixel + outAhead, 1);
      __builtin_prefetch(source + inAhead, 0);
    }
  };
  auto runAt = [&](Int from, Int to) {
    std::uint32_t value = in[base + from * inStride];
    for (Int k = from + 1; k <= to; ++k) value &= in[base + k * inStride];
    return value;
  };
  auto single = [&] {
    Int from, to;
    Run(walk, at, &from, &to);
    Write<put>(*out, runAt(from, to));
    out += outStride;
    Advance(walk, at);
    ++p;
  };
  if (p >= end) return;
  if (!walk.shrinking) {
    const Unsigned twoA = 2 * walk.a, twoB = 2 * walk.b;
    Index source = base + at.current * inStride;
    Unsigned remainder = at.remainder;
    for (; p < end; ++p, out += outStride) {
      ask(out, in + source);
      Write<put>(*out, in[source]);
      remainder += twoA;
      const bool carry = remainder >= twoB;
      remainder -= carry ? twoB : 0;
      source += carry ? inStride : 0;
    }
    at.current = (source - base) / inStride;
    at.remainder = remainder;
    return;
  }
  // The clipped ends apart, the runs between them whole.
  if (p == walk.first) single();
  const Int middleEnd = end == walk.last ? end - 1 : end;
  if (p < middleEnd) {
    const Unsigned twoA = 2 * walk.a;
    const Int stepQuotient = Int((2 * walk.b) / twoA);
    const Unsigned stepRemainder = (2 * walk.b) % twoA;
    Index current = base + at.current * inStride;
    Index following = base + at.following * inStride;
    Unsigned remainder = at.remainder;
    const Index step = stepQuotient * inStride;
    if (stepQuotient == 1) {
      // Runs of one or two pixels: the AND of the first and the last.
      for (; p < middleEnd; ++p, out += outStride) {
        ask(out, in + current);
        Write<put>(*out, in[current] & in[following - inStride]);
        current = following;
        remainder += stepRemainder;
        const bool carry = remainder >= twoA;
        remainder -= carry ? twoA : 0;
        following += step + (carry ? inStride : 0);
      }
    } else {
      for (; p < middleEnd; ++p, out += outStride) {
        std::uint32_t value = in[current];
        for (Index k = current + inStride; k != following; k += inStride)
          value &= in[k];
        Write<put>(*out, value);
        current = following;
        remainder += stepRemainder;
        const bool carry = remainder >= twoA;
        remainder -= carry ? twoA : 0;
        following += step + (carry ? inStride : 0);
      }
    }
    at.current = (current - base) / inStride;
    at.following = (following - base) / inStride;
    at.remainder = remainder;
  }
  if (p < end) single();
}

// The destination offsets of `walk` whose pixels lie in [lo, hi).
void OffsetsIn(const AxisWalk& walk, Int lo, Int hi, Int* first, Int* end) {
  if (walk.dstStep > 0) {
    *first = std::max(walk.first, lo - walk.dst);
    *end = std::min(walk.last, hi - walk.dst);
  } else {
    *first = std::max(walk.first, walk.dst - hi + 1);
    *end = std::min(walk.last, walk.dst - lo + 1);
  }
}

void DrawShift(const StretchPlan& plan, Surface& destination,
               const Surface& source, Int rowLo, Int rowHi) {
  const Int top = std::max(plan.box.top, rowLo);
  const Int bottom = std::min(plan.box.bottom, rowHi);
  const std::size_t bytes = std::size_t(plan.box.right - plan.box.left) * 4;
  for (Int y = top; y < bottom; ++y) {
    std::memcpy(
        &destination.data()[std::size_t(y) * destination.width + plan.box.left],
        &source.data()[std::size_t(y - plan.shiftY) * source.width +
                       (plan.box.left - plan.shiftX)],
        bytes);
  }
}

}  // namespace

void PrepareWalk(StretchPlan& plan) {
  const Position start = Seek(plan.h, plan.h.first);
  plan.hCurrent = start.current;
  plan.hFollowing = start.following;
  plan.hRemainder = start.remainder;
  Int from, to;
  Run(plan.h, start, &from, &to);
  plan.singleColumn = plan.h.last - plan.h.first == 1 && from == to;
  plan.sourceColumn = plan.h.src + plan.h.srcStep * from;
}

void DrawPlan(const StretchPlan& plan, Surface& destination,
              const Surface& source, Int rowLo, Int rowHi, WalkState* state) {
  assert(&destination != &source);
  if (plan.kind == StretchPlan::Kind::Shift) {
    DrawShift(plan, destination, source, rowLo, rowHi);
    return;
  }
  if (plan.kind != StretchPlan::Kind::Walk) return;
  const AxisWalk& h = plan.h;
  const AxisWalk& v = plan.v;
  Int p, end;
  OffsetsIn(v, rowLo, rowHi, &p, &end);
  if (p >= end) return;

  // Where the vertical walk starts: from the band before, or afresh.
  Position row;
  if (state != nullptr && state->next == p) {
    row.current = state->quotient;
    row.following = state->following;
    row.remainder = state->remainder;
  } else {
    row = Seek(v, p);
  }
  const Index destinationWidth = destination.width;
  const Index sourceWidth = source.width;
  const std::uint32_t* in = source.data();
  const Int firstY = v.dst + v.dstStep * p;

  if (plan.singleColumn) {
    // One column (the strips of a spin): a vertical line.
    const Index x = Index(h.dst + h.dstStep * h.first);
    std::uint32_t* out =
        &destination.data()[std::size_t(firstY * destinationWidth + x)];
    const Index base = Index(v.src) * sourceWidth + Index(plan.sourceColumn);
    // The first column of a group of 16 asks for the next group, the last
    // for the one before: one of the two is where the copies go next.
    auto ahead = [](Index column) -> Index {
      return column % 16 == 0 ? 16 : column % 16 == 15 ? -16 : 0;
    };
    const Index outAhead = ahead(x), inAhead = ahead(Index(plan.sourceColumn));
    if (outAhead != 0 || inAhead != 0) {
      Line<Put::Store, Prefetch::Yes>(out, v.dstStep * destinationWidth, in,
                                      base, v.srcStep * sourceWidth, v, row, p,
                                      end, outAhead, inAhead);
    } else {
      Line<Put::Store>(out, v.dstStep * destinationWidth, in, base,
                       v.srcStep * sourceWidth, v, row, p, end);
    }
  } else {
    const Index x = Index(h.dst + h.dstStep * h.first);
    for (; p < end; ++p) {
      const Int y = v.dst + v.dstStep * p;
      std::uint32_t* out =
          &destination.data()[std::size_t(y * destinationWidth + x)];
      Int from, to;
      Run(v, row, &from, &to);
      for (Int k = from; k <= to; ++k) {
        const Index base =
            Index(v.src + v.srcStep * k) * sourceWidth + Index(h.src);
        Position at{plan.hCurrent, plan.hFollowing, plan.hRemainder};
        if (k == from) {
          Line<Put::Store>(out, h.dstStep, in, base, h.srcStep, h, at, h.first,
                           h.last);
        } else {
          Line<Put::And>(out, h.dstStep, in, base, h.srcStep, h, at, h.first,
                         h.last);
        }
      }
      Advance(v, row);
    }
  }
  if (state != nullptr) {
    state->next = end;
    state->quotient = row.current;
    state->following = row.following;
    state->remainder = row.remainder;
  }
}

bool DrawsAsColumn(const StretchPlan& plan) {
  return plan.kind == StretchPlan::Kind::Walk && plan.singleColumn &&
         plan.v.dstStep > 0;
}

namespace {

// One copy of DrawColumns within the rows being drawn: the walk of Line,
// kept as source indices, standing at offset p (the pixel of row `top`).
struct Lane {
  const std::uint32_t* in;
  Index x;
  Int top, bottom;  // the rows it writes, [top, bottom)
  Index current, following, inStride, step;
  Unsigned remainder, add, limit;
  bool shrinking;
  bool pairs;          // shrinking by less than 2: runs of one or two pixels
  Int p, first, last;  // offsets: now, and the walk's clipped ends
  const AxisWalk* walk;
  Index base;
  WalkState* state;
};

Lane MakeLane(const ColumnCopy& copy, Int p, Int end) {
  const StretchPlan& plan = *copy.plan;
  const AxisWalk& v = plan.v;
  Lane lane{};
  lane.walk = &v;
  lane.in = copy.source->data();
  const Index sourceWidth = copy.source->width;
  lane.base = Index(v.src) * sourceWidth + Index(plan.sourceColumn);
  lane.inStride = v.srcStep * sourceWidth;
  lane.x = Index(plan.h.dst + plan.h.dstStep * plan.h.first);
  lane.top = v.dst + p;
  lane.bottom = v.dst + end;
  Position at;
  if (copy.state != nullptr && copy.state->next == p) {
    at.current = copy.state->quotient;
    at.following = copy.state->following;
    at.remainder = copy.state->remainder;
  } else {
    at = Seek(v, p);
  }
  lane.current = lane.base + at.current * lane.inStride;
  lane.following = lane.base + at.following * lane.inStride;
  lane.remainder = at.remainder;
  lane.shrinking = v.shrinking;
  if (v.shrinking) {
    const Unsigned twoA = 2 * v.a;
    lane.step = Int((2 * v.b) / twoA) * lane.inStride;
    lane.pairs = (2 * v.b) / twoA == 1;
    lane.add = (2 * v.b) % twoA;
    lane.limit = twoA;
  } else {
    lane.step = lane.inStride;
    lane.add = 2 * v.a;
    lane.limit = 2 * v.b;
  }
  lane.p = p;
  lane.first = v.first;
  lane.last = v.last - 1;
  lane.state = copy.state;
  return lane;
}

Position PositionOf(const Lane& lane) {
  return {(lane.current - lane.base) / lane.inStride,
          (lane.following - lane.base) / lane.inStride, lane.remainder};
}

// Draws the lane's rows [from, to) down its column: Line's steps, with the
// walk in registers; the clipped ends of a shrinking walk one by one.
void Walk(Lane& lane, std::uint32_t* pixels, Index width, Int from, Int to) {
  const std::uint32_t* in = lane.in;
  const Index stride = lane.inStride;
  std::uint32_t* out = pixels + from * width + lane.x;
  Int p = lane.p;
  const Int end = p + (to - from);
  Index current = lane.current, following = lane.following;
  Unsigned remainder = lane.remainder;
  if (!lane.shrinking) {
    for (; p < end; ++p, out += width) {
      *out = in[current];
      remainder += lane.add;
      const bool carry = remainder >= lane.limit;
      remainder -= carry ? lane.limit : 0;
      current += carry ? stride : 0;
    }
  } else {
    for (; p < end; ++p, out += width) {
      if (p == lane.first || p == lane.last) {
        // A clipped end of the walk: cut to the visible source.
        Position at{(current - lane.base) / stride,
                    (following - lane.base) / stride, remainder};
        Int first, last;
        Run(*lane.walk, at, &first, &last);
        std::uint32_t value = in[lane.base + first * stride];
        for (Int k = first + 1; k <= last; ++k)
          value &= in[lane.base + k * stride];
        *out = value;
        Advance(*lane.walk, at);
        current = lane.base + at.current * stride;
        following = lane.base + at.following * stride;
        remainder = at.remainder;
        continue;
      }
      std::uint32_t value;
      if (lane.pairs) {
        // Runs of one or two pixels: the AND of the first and the last.
        value = in[current] & in[following - stride];
      } else {
        value = in[current];
        for (Index k = current + stride; k != following; k += stride)
          value &= in[k];
      }
      *out = value;
      current = following;
      remainder += lane.add;
      const bool carry = remainder >= lane.limit;
      remainder -= carry ? lane.limit : 0;
      following += lane.step + (carry ? stride : 0);
    }
  }
  lane.p = p;
  lane.current = current;
  lane.following = following;
  lane.remainder = remainder;
}

// Rows drawn through all the copies before the next rows: few enough that
// the lines of a group of 16 columns stay in the first-level cache, whose
// sets a row stride of a few KB keeps to a handful (at 4K, 16 rows and
// more fall out of it; 8 were the quickest at 1080p and 4K alike).
constexpr Int kColumnRows = 8;

}  // namespace

void DrawColumns(const ColumnCopy* copies, std::size_t count,
                 Surface& destination, Int rowLo, Int rowHi) {
  thread_local std::vector<Lane> lanes;
  lanes.clear();
  Int top = rowHi, bottom = rowLo;
  for (std::size_t i = 0; i < count; ++i) {
    assert(DrawsAsColumn(*copies[i].plan) && copies[i].source != &destination);
    Int p, end;
    OffsetsIn(copies[i].plan->v, rowLo, rowHi, &p, &end);
    if (p >= end) continue;
    lanes.push_back(MakeLane(copies[i], p, end));
    top = std::min(top, lanes.back().top);
    bottom = std::max(bottom, lanes.back().bottom);
  }
  const Index width = destination.width;
  for (Int y = top; y < bottom; y += kColumnRows) {
    const Int next = std::min(y + kColumnRows, bottom);
    for (Lane& lane : lanes) {
      const Int from = std::max(y, lane.top), to = std::min(next, lane.bottom);
      if (from < to) Walk(lane, destination.data(), width, from, to);
    }
  }
  for (const Lane& lane : lanes) {
    if (lane.state == nullptr) continue;
    const Position at = PositionOf(lane);
    lane.state->next = lane.p;
    lane.state->quotient = at.current;
    lane.state->following = at.following;
    lane.state->remainder = at.remainder;
  }
}

}  // namespace soft::detail
