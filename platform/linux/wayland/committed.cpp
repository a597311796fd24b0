// What the compositor was last given, read back for tests (see
// wayland_display.h): the shared memory of each surface's last committed
// buffer is the very memory the compositor reads.
#include <algorithm>

#include "platform/linux/wayland/client.h"

namespace linux_wayland {

bool Display::NewestFrameShown() const {
  const State& state = *state_;
  if (state.surfaces.empty()) return false;
  for (const auto& surface : state.surfaces)
    if (!surface->committed || surface->frame ||
        surface->shownFrame != state.frameNumber)
      return false;
  return true;
}

soft::Surface Display::CommittedPixels() const {
  const State& state = *state_;
  soft::Surface pixels(state.layout.width, state.layout.height);
  for (const auto& surface : state.surfaces) {
    const int index = surface->committedIndex;
    if (index < 0 || std::size_t(index) >= surface->buffers.size() ||
        !surface->buffers[index])
      continue;
    const ShmBuffer& buffer = *surface->buffers[index];
    const soft::Box& region = surface->lastRegion;
    for (int y = 0; y < buffer.height; ++y) {
      const std::int64_t desktopY = region.top + y;
      if (desktopY < 0 || desktopY >= pixels.height) continue;
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          reinterpret_cast<const char*>(buffer.pixels) +
          std::size_t(y) * std::size_t(buffer.stride));
      for (int x = 0; x < buffer.width; ++x) {
        const std::int64_t desktopX = region.left + x;
        if (desktopX >= 0 && desktopX < pixels.width)
          pixels.at(int(desktopX), int(desktopY)) = row[x];
      }
    }
  }
  return pixels;
}

}  // namespace linux_wayland
