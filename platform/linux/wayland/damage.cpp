// Buffer bookkeeping (see damage.h).
#include "platform/linux/wayland/damage.h"

#include <algorithm>

namespace linux_wayland {

soft::Box Union(const soft::Box& a, const soft::Box& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return soft::Box{std::min(a.left, b.left), std::min(a.top, b.top),
                   std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

soft::Box Intersection(const soft::Box& a, const soft::Box& b) {
  soft::Box box{std::max(a.left, b.left), std::max(a.top, b.top),
                std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return box.Empty() ? soft::Box{} : box;
}

void MarkChanged(std::vector<BufferSlot>& slots, const soft::Box& changed) {
  for (BufferSlot& slot : slots) slot.stale = Union(slot.stale, changed);
}

namespace {

bool Same(const soft::Box& a, const soft::Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right &&
         a.bottom == b.bottom;
}

}  // namespace

int PickSlot(std::vector<BufferSlot>& slots, const soft::Box& region,
             std::size_t limit) {
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].busy && Same(slots[i].region, region)) return int(i);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].busy) continue;
    slots[i].region = region;
    slots[i].stale = region;
    return int(i);
  }
  if (slots.size() >= limit) return -1;
  BufferSlot slot;
  slot.region = region;
  slot.stale = region;
  slots.push_back(slot);
  return int(slots.size() - 1);
}

}  // namespace linux_wayland
