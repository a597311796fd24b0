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

// A row drawn left to right from a source row left to right, the two of
// nearly one length (a tumble's strips): its pixels come in runs of
// consecutive source pixels, one pixel repeated (enlarging) or two ANDed
// (shrinking) between runs. A long run is one memcpy. Short ones are
// copied in a fixed number of 16-byte moves of four pixels, whatever their
// length, and the next run writes over what the moves carried past the
// end; so the moves stay within the pixels still to draw and the source
// pixels the row reads (to `sourceEnd`, worked out only for rows that
// qualify).
constexpr Int kMove = 4;
constexpr Unsigned kLongRun = 16;

// Copies the run of `length` pixels, or returns false where it does not
// fit in what is left.
inline bool CopyRun(std::uint32_t* out, const std::uint32_t* in, Int length,
                    Int moves, Int left, Index sourceLeft) {
  if (moves == 0) {
    if (length > left) return false;
    std::memcpy(out, in, std::size_t(length) * 4);
    return true;
  }
  if (moves * kMove > left || moves * kMove > sourceLeft) return false;
  for (Int j = 0; j < moves; ++j)
    std::memcpy(out + kMove * j, in + kMove * j, 4 * kMove);
  return true;
}

inline Int MovesFor(Unsigned longest) {
  return longest > kLongRun ? 0 : Int(longest + kMove - 1) / kMove;
}

// Enlarging: once the remainder is at least 2a, the next pixel that
// repeats its source is floor((remainder - 2a) / (2b - 2a)) + 2a div
// (2b - 2a) pixels on, or one more where the division carries; the
// remainder after it is the division's.
void EnlargingRuns(const AxisWalk& walk, std::uint32_t*& out,
                   const std::uint32_t* in, Index base, Index& source,
                   Unsigned& remainder, Int& p, Int end) {
  const Unsigned twoA = 2 * walk.a, twoB = 2 * walk.b, gap = twoB - twoA;
  if (gap == 0) return;
  const Unsigned quotient = twoA / gap, rest = twoA % gap;
  if (quotient < 3) return;  // runs too short to gain
  const Int moves = MovesFor(quotient + 2);
  const Index sourceEnd = base + Seek(walk, end - 1).current + 1;
  for (; p < end && remainder < twoA; ++p, ++out) {
    *out = in[source];
    remainder += twoA;
    const bool carry = remainder >= twoB;
    remainder -= carry ? twoB : 0;
    source += carry ? 1 : 0;
  }
  if (remainder < twoA) return;
  Unsigned r = remainder - twoA;
  for (;;) {
    const bool longer = r + rest >= gap;
    const Int repeats = Int(quotient) + longer;
    if (!CopyRun(out, in + source, repeats + 1, moves, end - p,
                 sourceEnd - source))
      break;
    r = r + rest - (longer ? gap : 0);
    out += repeats + 1;
    p += repeats + 1;
    source += repeats;
  }
  remainder = r + twoA;
}

// Shrinking by less than 4:3: a pixel whose run is two source pixels
// comes where the remainder is below 2b - 2a; the single pixels after it
// number 2a div (2b - 2a), one fewer where the remainder is not below
// 2a mod (2b - 2a).
void ShrinkingRuns(const AxisWalk& walk, std::uint32_t*& out,
                   const std::uint32_t* in, Index base, Index& current,
                   Index& following, Unsigned& remainder, Int& p, Int end) {
  const Unsigned twoA = 2 * walk.a, add = 2 * walk.b - twoA;
  const Unsigned quotient = twoA / add, rest = twoA % add;
  if (quotient < 3) return;
  const Int moves = MovesFor(quotient + 1);
  // The source pixels the pixels before `end` read: up to reach(end).
  const Index sourceEnd =
      base + Int((2 * walk.b * Unsigned(end) + walk.a) / twoA);
  for (; p < end && remainder >= add; ++p, ++out) {
    *out = in[current] & in[following - 1];
    current = following;
    remainder += add;
    const bool carry = remainder >= twoA;
    remainder -= carry ? twoA : 0;
    following += 1 + (carry ? 1 : 0);
  }
  if (remainder >= add) return;
  Unsigned r = remainder;
  for (;;) {
    const bool fewer = r >= rest;
    const Int singles = Int(quotient) - fewer;
    // The pair's second pixel and the singles, then the pair ANDed.
    if (!CopyRun(out, in + current + 1, singles + 1, moves, end - p,
                 sourceEnd - (current + 1)))
      break;
    out[0] &= in[current];
    r = fewer ? r - rest : r + add - rest;
    out += singles + 1;
    p += singles + 1;
    current += singles + 2;
  }
  following = current + 2;
  remainder = r;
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
  const bool rowRuns = put == Put::Store && prefetch == Prefetch::No &&
                       outStride == 1 && inStride == 1;
  if (!walk.shrinking) {
    const Unsigned twoA = 2 * walk.a, twoB = 2 * walk.b;
    Index source = base + at.current * inStride;
    Unsigned remainder = at.remainder;
    if (rowRuns && end - p >= 32)
      EnlargingRuns(walk, out, in, base, source, remainder, p, end);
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
      if (rowRuns && middleEnd - p >= 32)
        ShrinkingRuns(walk, out, in, base, current, following, remainder, p,
                      middleEnd);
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
  if (plan.kind == StretchPlan::Kind::Shift)
    return plan.box.right - plan.box.left == 1;
  return plan.kind == StretchPlan::Kind::Walk && plan.singleColumn &&
         plan.v.dstStep > 0;
}

namespace {

// A column copy's vertical walk, its column and its source column. An
// unstretched column (a spin's strips face on, or the one on the axis)
// walks one source row a row: enlarging by one, whose offset p takes
// source offset ((2p+1) - 1) div 2 = p, the pixels of the shift.
AxisWalk ColumnWalk(const StretchPlan& plan, Index* x, Index* sourceColumn) {
  if (plan.kind == StretchPlan::Kind::Walk) {
    *x = Index(plan.h.dst + plan.h.dstStep * plan.h.first);
    *sourceColumn = Index(plan.sourceColumn);
    return plan.v;
  }
  *x = Index(plan.box.left);
  *sourceColumn = Index(plan.box.left - plan.shiftX);
  AxisWalk walk;
  walk.dst = plan.box.top;
  walk.src = plan.box.top - plan.shiftY;
  walk.first = 0;
  walk.last = plan.box.bottom - plan.box.top;
  return walk;  // steps of 1, enlarging, a = b = 1
}

Lane MakeLane(const ColumnCopy& copy, const AxisWalk& v, Index x,
              Index sourceColumn, Int p, Int end) {
  Lane lane{};
  lane.walk = v;
  lane.in = copy.source->data();
  const Index sourceWidth = copy.source->width;
  lane.base = Index(v.src) * sourceWidth + sourceColumn;
  lane.inStride = v.srcStep * sourceWidth;
  lane.x = x;
  lane.top = v.dst + p;
  lane.bottom = v.dst + end;
  const Position at = Seek(v, p);
  lane.current = at.current * lane.inStride;
  lane.following = at.following * lane.inStride;
  lane.remainder = at.remainder;
  lane.p = p;
  return lane;
}

bool SameWalk(const AxisWalk& a, const AxisWalk& b) {
  return a.dst == b.dst && a.src == b.src && a.dstStep == b.dstStep &&
         a.srcStep == b.srcStep && a.first == b.first && a.last == b.last &&
         a.shrinking == b.shrinking && a.a == b.a && a.b == b.b &&
         a.srcLo == b.srcLo && a.srcHi == b.srcHi;
}

// Rows drawn through all the copies before the next rows: few enough that
// the lines of a group of 16 columns stay in the first-level cache, whose
// sets a row stride of a few KB keeps to a handful (at 4K, 16 rows and
// more fall out of it; 8 were the quickest at 1080p and 4K alike).
constexpr Int kColumnRows = 8;

// The AND of the source pixels [first, last] of a walk's run, for each
// lane, into its pixel of the row at `out`.
inline void PutAnds(const Lane& lead, const Index* bases, std::size_t count,
                    Index dx, std::uint32_t* out, Int first, Int last) {
  const std::uint32_t* in = lead.in;
  const Index stride = lead.inStride;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t* column = in + bases[j];
    std::uint32_t value = column[first * stride];
    for (Int k = first + 1; k <= last; ++k) value &= column[k * stride];
    out[Index(j) * dx] = value;
  }
}

// Draws the group's rows [from, to) down its columns: Line's steps, with
// the walk in registers; the clipped ends of a shrinking walk one by one.
void Walk(Lane& lane, const Index* bases, std::size_t count, Index dx,
          std::uint32_t* pixels, Index width, Int from, Int to) {
  const AxisWalk& walk = lane.walk;
  const std::uint32_t* in = lane.in;
  const Index stride = lane.inStride;
  std::uint32_t* out = pixels + from * width + lane.x;
  Int p = lane.p;
  const Int end = p + (to - from);
  Index current = lane.current, following = lane.following;
  Unsigned remainder = lane.remainder;
  if (!walk.shrinking) {
    const Unsigned add = 2 * walk.a, limit = 2 * walk.b;
    for (; p < end; ++p, out += width) {
      const std::uint32_t* row = in + current;
      for (std::size_t j = 0; j < count; ++j)
        out[Index(j) * dx] = row[bases[j]];
      remainder += add;
      const bool carry = remainder >= limit;
      remainder -= carry ? limit : 0;
      current += carry ? stride : 0;
    }
  } else {
    const Unsigned twoA = 2 * walk.a;
    const Index step = Index((2 * walk.b) / twoA) * stride;
    const bool pairs = (2 * walk.b) / twoA == 1;
    const Unsigned add = (2 * walk.b) % twoA;
    const Int first = walk.first, last = walk.last - 1;
    for (; p < end; ++p, out += width) {
      if (p == first || p == last) {
        // A clipped end of the walk: cut to the visible source.
        Position at{current / stride, following / stride, remainder};
        Int from, to;
        Run(walk, at, &from, &to);
        PutAnds(lane, bases, count, dx, out, from, to);
        Advance(walk, at);
        current = at.current * stride;
        following = at.following * stride;
        remainder = at.remainder;
        continue;
      }
      if (pairs) {
        // Runs of one or two pixels: the AND of the first and the last.
        const std::uint32_t* a = in + current;
        const std::uint32_t* b = in + (following - stride);
        for (std::size_t j = 0; j < count; ++j)
          out[Index(j) * dx] = a[bases[j]] & b[bases[j]];
      } else {
        PutAnds(lane, bases, count, dx, out, current / stride,
                following / stride - 1);
      }
      current = following;
      remainder += add;
      const bool carry = remainder >= twoA;
      remainder -= carry ? twoA : 0;
      following += step + (carry ? stride : 0);
    }
  }
  lane.p = p;
  lane.current = current;
  lane.following = following;
  lane.remainder = remainder;
  // The source rows that the next rows will read, asked for now: the walk
  // goes across the columns before it comes back here, time enough for
  // them to arrive, and no prefetcher sees a walk down a column coming.
  // The destination's rows are the band's clear's, still at hand.
  const std::uint32_t* next = in + bases[0] + current;
  for (Int k = 0; k < kColumnRows; ++k)
    __builtin_prefetch(next + k * stride, 0, 2);
}

}  // namespace

void ColumnRun::Start(const ColumnCopy* copies, std::size_t count, Int rowLo,
                      Int rowHi) {
  lanes_.clear();
  top_ = rowHi;
  bottom_ = rowLo;
  for (std::size_t i = 0; i < count; ++i) {
    assert(DrawsAsColumn(*copies[i].plan));
    Index x, sourceColumn;
    const AxisWalk v = ColumnWalk(*copies[i].plan, &x, &sourceColumn);
    Int p, end;
    OffsetsIn(v, rowLo, rowHi, &p, &end);
    if (p >= end) continue;
    lanes_.push_back(MakeLane(copies[i], v, x, sourceColumn, p, end));
    top_ = std::min(top_, lanes_.back().top);
    bottom_ = std::max(bottom_, lanes_.back().bottom);
  }
  // Lanes join the group before them where all but the source column match:
  // the same source and walk over the same rows stand at the same place.
  bases_.resize(lanes_.size());
  groups_.clear();
  for (std::size_t i = 0; i < lanes_.size(); ++i) {
    const Lane& lane = lanes_[i];
    bases_[i] = lane.base;
    if (!groups_.empty()) {
      LaneGroup& last = groups_.back();
      const Lane& lead = lanes_[last.lead];
      const Index dx = lane.x - lanes_[i - 1].x;
      if ((dx == 1 || dx == -1) && (last.count == 1 || dx == last.dx) &&
          lane.in == lead.in && SameWalk(lane.walk, lead.walk)) {
        last.dx = dx;
        ++last.count;
        continue;
      }
    }
    groups_.push_back({i, 1, 1});
  }
}

void ColumnRun::Draw(Surface& destination, Int lo, Int hi) {
  const Index width = destination.width;
  const Int bottom = std::min(hi, bottom_);
  for (Int y = std::max(lo, top_); y < bottom; y += kColumnRows) {
    const Int next = std::min(y + kColumnRows, bottom);
    for (const LaneGroup& group : groups_) {
      Lane& lead = lanes_[group.lead];
      const Int from = std::max(y, lead.top), to = std::min(next, lead.bottom);
      if (from < to)
        Walk(lead, &bases_[group.lead], group.count, group.dx,
             destination.data(), width, from, to);
    }
  }
}

}  // namespace soft::detail
