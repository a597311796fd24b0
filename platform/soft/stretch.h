// The pixel work behind soft::StretchBlt and soft::BitBlt: which source
// pixels reach which destination pixels, following Windows' GDI as Wine
// implements it (the program's reference), in the default stretch mode
// BLACKONWHITE. Internal to the software surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/soft/soft_gdi.h"

namespace soft::detail {

enum class Destination { Color, Monochrome };

// The reference copy: straightforward, one call at a time, through tables
// of source pixels built for the call. The fast walks (stretch_walk.cpp)
// are held against it by the tests.
//
// Copies the source rectangle (sourceX, sourceY, sourceWidth, sourceHeight)
// of `source` into the rectangle (x, y, width, height) of `destination`,
// shrunk or stretched to fit; a negative extent mirrors. Pixels outside
// either surface are neither read nor written. A monochrome destination
// keeps white as white and turns every other colour black. Returns what
// GDI returns: true also when nothing is visible, false when the visible
// parts of the two rectangles do not meet. The two surfaces may be the
// same one.
bool StretchCopy(Surface& destination, Destination kind, int x, int y,
                 int width, int height, const Surface& source, int sourceX,
                 int sourceY, int sourceWidth, int sourceHeight);

// One axis of a planned copy. Destination offset p (first <= p < last)
// is the pixel dst + dstStep * p; it takes source offset
// ((2p+1)a - 1) div 2b when enlarging (a source, b destination pixels), and
// the AND of source offsets [reach(p), reach(p+1)), reach(p) =
// (2bp + a) div 2a, cut to [srcLo, srcHi), when shrinking (a destination,
// b source pixels). Source offset k is the pixel src + srcStep * k.
struct AxisWalk {
  std::int64_t dst = 0, src = 0;
  int dstStep = 1, srcStep = 1;
  std::int64_t first = 0, last = 0;
  bool shrinking = false;
  std::uint64_t a = 1, b = 1;
  std::int64_t srcLo = 0, srcHi = 0;
};

// What StretchCopy will do, worked out from the sizes alone: no pixel is
// read. `box` is every destination pixel the copy writes.
struct StretchPlan {
  enum class Kind {
    Nothing,  // nothing visible: succeeds, draws nothing
    Refused,  // the visible parts do not meet: fails, draws nothing
    Shift,    // destination pixel p takes source pixel p - shift
    Walk,     // stretched along h and v
  };
  Kind kind = Kind::Nothing;
  Box box;
  std::int64_t shiftX = 0, shiftY = 0;
  AxisWalk h, v;
  // Walk only, worked out once: where the horizontal walk starts, and
  // whether the copy is a single column from a single source column.
  std::int64_t hCurrent = 0, hFollowing = 0;
  std::uint64_t hRemainder = 0;
  bool singleColumn = false;
  std::int64_t sourceColumn = 0;
  bool Succeeds() const { return kind != Kind::Refused; }
};

// Fills in the worked-out part of a Walk plan.
void PrepareWalk(StretchPlan& plan);

StretchPlan PlanStretch(int destinationWidth, int destinationHeight, int x,
                        int y, int width, int height, int sourceSurfaceWidth,
                        int sourceSurfaceHeight, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight);

// The plan cut to the destination pixels within `clip`: those pixels as
// the plan draws them, no others (Nothing when none are left).
StretchPlan CutPlan(StretchPlan plan, const Box& clip);

// Where a vertical walk stood at the end of a band, so the next band of the
// same copy starts there without dividing.
struct WalkState {
  std::int64_t next = INT64_MIN;  // the offset it stands at; INT64_MIN: none
  std::int64_t quotient = 0, following = 0;
  std::uint64_t remainder = 0;
};

// Draws the rows [rowLo, rowHi) of a planned copy into a colour
// destination (never the source itself), table-free: one step per
// destination pixel. `state` may be null.
void DrawPlan(const StretchPlan& plan, Surface& destination,
              const Surface& source, std::int64_t rowLo, std::int64_t rowHi,
              WalkState* state);

// A copy that a ColumnRun can draw: one column from one source column,
// top to bottom (the strips of a spin, unless mirrored, stretched or not).
bool DrawsAsColumn(const StretchPlan& plan);

struct ColumnCopy {
  const StretchPlan* plan;
  const Surface* source;
};

// One copy of a ColumnRun: the walk of its column, standing at offset p
// (the pixel of row `top`, the first it writes in the rows still to draw),
// kept as source indices from `base`, the copy's first source pixel.
struct Lane {
  const std::uint32_t* in;
  std::ptrdiff_t x, base;
  std::int64_t top, bottom;           // the rows it writes, [top, bottom)
  std::ptrdiff_t current, following;  // from base
  std::uint64_t remainder;
  std::int64_t p;
  AxisWalk walk;
  std::ptrdiff_t inStride;
};

// Lanes side by side, their columns one apart one way (`dx`), whose walks
// are the same but for the source column (adjacent strips of one length):
// a step of the walk serves all of them.
struct LaneGroup {
  std::size_t lead;  // the first lane's index; the others follow it
  std::size_t count;
  std::ptrdiff_t dx;
};

// Several such copies drawn, in their order, with the pixels of DrawPlan
// called for each in turn; but row by row, each row through all the
// copies, so that memory is walked along its rows instead of down a column
// for every copy. Started once for the rows [rowLo, rowHi), then drawn in
// consecutive row ranges (bands) from rowLo on: each copy's walk goes on
// from where the last range left it, and copies side by side that walk
// alike are found once, not for every band.
class ColumnRun {
 public:
  void Start(const ColumnCopy* copies, std::size_t count, std::int64_t rowLo,
             std::int64_t rowHi);
  void Draw(Surface& destination, std::int64_t lo, std::int64_t hi);

 private:
  std::vector<Lane> lanes_;
  std::vector<std::ptrdiff_t> bases_;
  std::vector<LaneGroup> groups_;
  std::int64_t top_ = 0, bottom_ = 0;
};

}  // namespace soft::detail
