// The fast stretched copies: a planned copy (PlanStretch) drawn row range
// by row range without tables. Along each line one quotient/remainder step
// per destination pixel finds its source pixel or run of source pixels;
// the ends of a shrinking line, where the visible source cuts the run,
// are drawn apart from the inner loop. The pixels are those of the
// reference copy, StretchCopy, which the tests hold them against.
#include <algorithm>
#include <cassert>
#include <cstring>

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

}  // namespace soft::detail
