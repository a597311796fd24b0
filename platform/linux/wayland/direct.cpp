// Frames drawn straight into the buffers of the one surface that shows the
// whole desktop (one output), instead of into the frame surface and then
// copied into a buffer: at 4K that copy was a sixth of the saver's time.
// Each buffer keeps what is known of its pixels, and is brought up to the
// newest frame where the frames drawn in the other buffers changed it,
// outside what this frame sets whole; the saver's frames copy their canvas
// whole, so nothing is brought up. With more surfaces than one, or one
// showing a part of the desktop, frames go through the frame surface and
// each surface's buffers take what changed, as before.
#include "platform/linux/wayland/client.h"

namespace linux_wayland {
namespace {

soft::Box Whole(const State& state) {
  return {0, 0, state.frame.width, state.frame.height};
}

SaverSurface* Suitable(State& state) {
  if (state.surfaces.size() != 1) return nullptr;
  SaverSurface& surface = *state.surfaces.front();
  if (!surface.configured || surface.closing) return nullptr;
  return RegionOf(state, surface) == Whole(state) ? &surface : nullptr;
}

// The newest frame and what is known of it.
const soft::Surface& Newest(const State& state, const soft::Box** ink) {
  if (state.direct && state.newestBuffer >= 0) {
    const ShmBuffer& buffer = *state.direct->buffers[state.newestBuffer];
    *ink = &buffer.tracking.ink;
    return buffer.view;
  }
  *ink = &state.frameTracking.ink;
  return state.frame;
}

// The lent buffer, where it lacks the newest frame outside what this frame
// has set whole, takes it from the newest frame's.
void BringUpLent(State& state) {
  if (!state.lent || !state.lentBehind) return;
  state.lentBehind = false;
  const soft::Box* newestInk = nullptr;
  const soft::Surface& newest = Newest(state, &newestInk);
  if (&newest == &state.lent->view) return;
  soft::DeviceTracking& tracking = state.lent->tracking;
  soft::Box parts[4];
  const int count = soft::Subtract(state.lentStale, tracking.covered, parts);
  for (int i = 0; i < count; ++i) {
    soft::CopyBox(newest, state.lent->view, parts[i]);
    tracking.ink =
        soft::Union(tracking.ink, soft::Intersect(parts[i], *newestInk));
  }
}

// A buffer to draw on: its pixels as a surface, black when `black`, else
// anything (what the frame surface's frames left there).
void Adopt(State& state, ShmBuffer& buffer, bool black) {
  buffer.view = soft::Surface::Over(buffer.pixels, buffer.width, buffer.height);
  buffer.tracking.Forget();
  if (!black) buffer.tracking.ink = {0, 0, buffer.width, buffer.height};
  buffer.tracking.settle = [](void* owner) {
    BringUpLent(*static_cast<State*>(owner));
  };
  buffer.tracking.owner = &state;
}

void Enter(State& state, SaverSurface& surface) {
  state.direct = &surface;
  state.newestBuffer = -1;  // the frame surface has the newest frame
  for (auto& buffer : surface.buffers)
    if (buffer) Adopt(state, *buffer, false);
}

ShmBuffer* LendBuffer(State& state, SaverSurface& surface) {
  const soft::Box region = Whole(state);
  for (std::size_t i = 0; i < surface.buffers.size(); ++i)
    surface.slots[i].busy = surface.buffers[i] && surface.buffers[i]->busy;
  const int index = PickSlot(surface.slots, region, kBuffersPerSurface);
  if (index < 0) return nullptr;
  if (std::size_t(index) == surface.buffers.size())
    surface.buffers.emplace_back();
  std::unique_ptr<ShmBuffer>& buffer = surface.buffers[index];
  BufferSlot& slot = surface.slots[index];
  if (!buffer || buffer->width != region.right ||
      buffer->height != region.bottom) {
    buffer = ShmBuffer::Create(state.shm, int(region.right), int(region.bottom),
                               int(region.right) * 4, WL_SHM_FORMAT_XRGB8888);
    ++state.statistics.buffersCreated;
    if (!buffer) return nullptr;
    Adopt(state, *buffer, true);
    slot.stale = region;
  }
  if (buffer->view.data() != buffer->pixels) Adopt(state, *buffer, false);
  state.lent = buffer.get();
  state.lentSurface = &surface;
  state.lentIndex = index;
  state.lentStale = slot.stale;
  state.lentBehind = true;
  slot.stale = soft::Box{};
  return buffer.get();
}

}  // namespace

soft::Surface& LendFrame(State& state, bool* replaced) {
  *replaced = false;
  if (state.frame.width != state.layout.width ||
      state.frame.height != state.layout.height) {
    LeaveDirect(state);
    state.frame = soft::Surface(state.layout.width, state.layout.height);
    state.frameTracking.Forget();
    *replaced = true;
  }
  SaverSurface* suitable = Suitable(state);
  if (suitable != state.direct) {
    LeaveDirect(state);
    if (suitable) Enter(state, *suitable);
  }
  if (state.direct) {
    if (ShmBuffer* buffer = LendBuffer(state, *state.direct)) {
      *replaced = false;  // its own tracking says what it holds
      return buffer->view;
    }
    LeaveDirect(state);  // every buffer held: this frame the old way
  }
  return state.frame;
}

soft::DeviceTracking* LentTracking(State& state) {
  return state.lent ? &state.lent->tracking : &state.frameTracking;
}

bool TakeFrame(State& state, soft::Box& changed) {
  if (!state.lent) return false;
  BringUpLent(state);
  // What the buffer lacked of the last frame differs on the screen too,
  // where this frame set it whole; but outside the ink of the two frames
  // both are black. (Without that bound, what each buffer lacks grows by
  // what the other lacked, frame after frame, to the whole surface.)
  ShmBuffer& lent = *state.lent;
  const soft::Box* newestInk = nullptr;
  const soft::Surface& newest = Newest(state, &newestInk);
  changed = soft::Union(changed, state.lentStale);
  if (&newest != &lent.view && newestInk != nullptr)
    changed =
        soft::Intersect(changed, soft::Union(*newestInk, lent.tracking.ink));
  state.lent = nullptr;
  SaverSurface* surface = state.lentSurface;
  const bool direct = state.direct && state.direct == surface;
  if (direct) {
    for (std::size_t i = 0; i < surface->slots.size(); ++i)
      if (int(i) != state.lentIndex)
        surface->slots[i].stale = soft::Union(surface->slots[i].stale, changed);
    state.newestBuffer = state.lentIndex;
  } else {
    // Frames went back to the frame surface while this one was drawn.
    soft::CopyBox(lent.view, state.frame, Whole(state));
    state.frameTracking.ink = lent.tracking.ink;
  }
  state.lentSurface = nullptr;
  state.lentIndex = -1;
  state.retired.reset();
  return direct;
}

void LeaveDirect(State& state) {
  SaverSurface* surface = state.direct;
  if (!surface) return;
  if (state.newestBuffer >= 0) {
    const ShmBuffer& newest = *surface->buffers[state.newestBuffer];
    soft::CopyBox(newest.view, state.frame, Whole(state));
    state.frameTracking.ink = newest.tracking.ink;
  }
  state.frameTracking.damage = state.frameTracking.covered = soft::Box{};
  // What each buffer lacked of the newest frame, it lacks of the frame
  // surface's now.
  state.direct = nullptr;
  state.newestBuffer = -1;
}

void SurfaceGoing(State& state, SaverSurface& surface) {
  if (state.direct == &surface) LeaveDirect(state);
  if (state.lentSurface == &surface) {
    state.retired = std::move(surface.buffers[state.lentIndex]);
    state.lentSurface = nullptr;
  }
}

}  // namespace linux_wayland
