// Drawing that was recorded instead of done: fills and planned copies into
// one destination, drawn later band by band (a few rows at a time, every
// command in its order within each band), the bands shared out among the
// drawing threads. The result is the one of drawing the commands one
// after the other; only the order of memory traffic changes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/soft/stretch.h"

namespace soft::detail {

struct Command {
  enum class Kind { Fill, Copy };
  Kind kind = Kind::Fill;
  Box box;  // the destination pixels it writes
  // Fill (a Rectangle): the figure's edges take `pen`, the inside `brush`.
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t pen = 0, brush = 0;
  // Fill: pixels it leaves alone, since later commands write every one.
  Box hole;
  // Copy: a planned stretched copy from `source` (never the destination).
  StretchPlan plan;
  const Surface* source = nullptr;
};

// The command moved by (dx, dy) on its destination, reading the same
// source pixels, and cut to the pixels within `clip` there.
Command Moved(const Command& command, std::int64_t dx, std::int64_t dy,
              const Box& clip);

// Leaves out, keeping the order of the rest, every command whose box lies
// within the box of a later one: every command writes each pixel of its
// box whatever the destination held there, so the later one hides it. The
// strips of a turn that land where a nearer strip lands, on the same
// column or row, are a third of them over a turn. A fill that stays gets
// the largest box that the copies after it write whole, as its hole: the
// clear under a frame's strips. `width` and `height` are the
// destination's.
void DropHidden(std::vector<Command>& commands, int width, int height);

// Draws the rows [rowLo, rowHi) of one command.
void DrawCommand(const Command& command, Surface& destination,
                 std::int64_t rowLo, std::int64_t rowHi, WalkState* state);

// The work of drawing the commands, in pixels as a row's copy costs them:
// what the copies of single rows write (in runs of whole source pixels,
// the strips of a tumble), twice what other copies write (a spin's
// columns, each pixel on a row of its own; a picture shrunk from the
// desktop, read two rows at a time), and a quarter of what the fills
// write (a fill is a memset; its hole it leaves alone).
std::int64_t WorkOf(const std::vector<Command>& commands);

// The drawing threads for `work`: one for every kWorkPerThread pixels begun,
// at least one and at most `most`. A thread draws that in about 10 ms here,
// well within a 60 Hz refresh: a 1080p frame (2 to 5 million) stays on
// one, and so do a 4K tumble's frames and a spin's seen well aside, where
// two or four threads made no more frames a second and cost two fifths
// more CPU; a 4K spin's frames nearer face on (16 million seen face on,
// 20 ms on one thread) take two, and so does a large 4K picture's making
// (9 ms on one, with the cycle's first frame after it in the same
// refresh).
constexpr std::int64_t kWorkPerThread = 8'000'000;
int ThreadsForWork(std::int64_t work, int most);

// A plain copy's share of that: a memcpy, half a copy's pixels.
std::int64_t WorkOfCopy(const StretchPlan& plan);
// Draws one planned copy, its rows shared out among `threads` threads.
void DrawPlanInRows(const StretchPlan& plan, Surface& destination,
                    const Surface& source, int threads);

// Draws all commands, in order, in bands of `bandRows` rows on `threads`
// threads (1: on the caller alone).
void DrawInBands(Surface& destination, const std::vector<Command>& commands,
                 int bandRows, int threads);

}  // namespace soft::detail
