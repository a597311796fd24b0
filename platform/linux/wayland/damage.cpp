// Buffer bookkeeping (see damage.h).
#include "platform/linux/wayland/damage.h"

#include <algorithm>

namespace linux_wayland {

void MarkChanged(std::vector<BufferSlot>& slots, const soft::Box& changed) {
  // Busy slots grow too, since they lack this change just the same once the compositor releases
  // them.
  for (BufferSlot& slot : slots) slot.stale = soft::Union(slot.stale, changed);
}

int PickSlot(std::vector<BufferSlot>& slots, const soft::Box& region,
             std::size_t limit) {
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].busy && slots[i].region == region) return int(i);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].busy) continue;
    slots[i].region = region;
    // The old pixels show another region, so none of them can be kept.
    slots[i].stale = region;
    return int(i);
  }
  if (slots.size() >= limit) return -1;
  BufferSlot slot;
  slot.region = region;
  slot.stale = region;
  slots.push_back(slot);
  // With two slots before, this returns 2, equal to the buffer count, which makes LendBuffer
  // append a buffer.
  return int(slots.size() - 1);
}

}  // namespace linux_wayland
