// The bookkeeping of a surface's buffers, apart from any compositor: which
// buffer the next frame goes into, and which part of it must be brought up
// to date. Every buffer keeps the box of the desktop that changed since it
// was last written (its stale box); a frame then copies only that much
// into it, and tells the compositor only what changed since its last
// commit. Boxes are in desktop pixels; a bounding box stands for a union.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/soft/soft_gdi.h"

namespace linux_wayland {

struct BufferSlot {
  bool busy = false;  // attached and not yet released by the compositor
  soft::Box region;   // the part of the desktop it shows
  soft::Box stale;    // what it lacks of the desktop's current picture
};

// A frame changed `changed`: every buffer lacks it now.
void MarkChanged(std::vector<BufferSlot>& slots, const soft::Box& changed);

// The slot for the next frame of `region`: a free one showing that region;
// else a free one of another region, which is taken over whole; else a new
// slot, while fewer than `limit` exist (the caller creates its buffer);
// else -1: every buffer is held by the compositor.
int PickSlot(std::vector<BufferSlot>& slots, const soft::Box& region,
             std::size_t limit);

}  // namespace linux_wayland
