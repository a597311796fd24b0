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
  // Copy: a planned stretched copy from `source` (never the destination).
  StretchPlan plan;
  const Surface* source = nullptr;
};

// Draws the rows [rowLo, rowHi) of one command.
void DrawCommand(const Command& command, Surface& destination,
                 std::int64_t rowLo, std::int64_t rowHi, WalkState* state);

// Draws all commands, in order, in bands of `bandRows` rows on `threads`
// threads (1: on the caller alone).
void DrawInBands(Surface& destination, const std::vector<Command>& commands,
                 int bandRows, int threads);

}  // namespace soft::detail
