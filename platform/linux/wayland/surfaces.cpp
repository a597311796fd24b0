// The saver's surfaces, one per output: a layer-shell overlay where the
// compositor has layer shell, else a fullscreen xdg_toplevel on the output.
// Each shows its output's part of the frame surface, from buffers that the
// compositor does not hold, at the desktop's density (a viewport or a
// whole buffer scale gives the compositor the surface's logical size).
// A surface gets a frame when the compositor has called it back for the
// last one; one that was not ready gets the newest frame at its callback.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/linux/wayland/client.h"
#include "platform/platform.h"

namespace linux_wayland {
namespace {

// Makes one surface per output and feeds it the newest frame at the pace of its frame callbacks.
// CreateSurface commits without a buffer; the configure that follows reaches Configured, which
// stores the size and tries a first Commit. ShowFrame numbers a new frame, spreads its changed box
// over the surfaces and calls CommitLagging; a surface still waiting for its callback catches up
// in FrameDone. Comparing shownFrame with state.frameNumber tells which surfaces are behind, and a
// slot's stale box tells what its buffer still lacks.
constexpr char kCaption[] = "Whirlpane";

SaverSurface* Of(void* data) { return static_cast<SaverSurface*>(data); }

std::chrono::nanoseconds RefreshOf(const Output& output) {
  // The rate is in thousandths of a hertz: 60000, also the fallback when none was announced, gives
  // 16666666 ns.
  const int milliHertz =
      output.refreshMilliHertz > 0 ? output.refreshMilliHertz : 60000;
  return std::chrono::nanoseconds(std::int64_t(1e12 / milliHertz));
}

// The frame's pixels of `area` (desktop pixels, inside the buffer's
// region) into the buffer; black where the area lies beyond the frame.
void CopyArea(const soft::Surface& frame, const soft::Box& region,
              const soft::Box& area, ShmBuffer& buffer) {
  for (std::int64_t y = area.top; y < area.bottom; ++y) {
    // The stride counts bytes, hence the step through a char pointer; y is a desktop row and the
    // buffer starts at region.top.
    auto* row = reinterpret_cast<std::uint32_t*>(
        reinterpret_cast<char*>(buffer.pixels) +
        std::size_t(y - region.top) * std::size_t(buffer.stride));
    std::uint32_t* out = row + (area.left - region.left);
    const std::int64_t width = area.right - area.left;
    if (y < 0 || y >= frame.height) {
      std::memset(out, 0, std::size_t(width) * 4);
      continue;
    }
    // For an area from 1900 to 2000 on a frame 1920 wide, 20 pixels are copied and 80 turn black.
    const std::int64_t inLeft = std::max<std::int64_t>(area.left, 0);
    const std::int64_t inRight =
        std::min<std::int64_t>(area.right, frame.width);
    // Wholly left or right of the frame. Past this test the three widths below cannot be negative,
    // which as size_t would become huge.
    if (inRight <= inLeft) {
      std::memset(out, 0, std::size_t(width) * 4);
      continue;
    }
    std::memset(out, 0, std::size_t(inLeft - area.left) * 4);
    std::memcpy(
        out + (inLeft - area.left),
        frame.data() + std::size_t(y) * std::size_t(frame.width) + inLeft,
        std::size_t(inRight - inLeft) * 4);
    std::memset(out + (inRight - area.left), 0,
                std::size_t(area.right - inRight) * 4);
  }
}

// Declared ahead because Commit installs it as the listener and it calls Commit in turn.
void FrameDone(void* data, wl_callback* callback, std::uint32_t);
const wl_callback_listener kFrameListener = {FrameDone};

// Commits the newest frame to `surface`; false when it cannot take one now.
bool Commit(State& state, SaverSurface& surface) {
  // A buffer attached before the first configure is a protocol error. A pending callback means the
  // compositor has not yet asked for another frame.
  if (!surface.configured || surface.closing || surface.frame) return false;
  const soft::Box region = RegionOf(state, surface);
  const std::int64_t width = region.right - region.left;
  const std::int64_t height = region.bottom - region.top;
  // A row takes four bytes a pixel, so a width above INT_MAX / 4 would overflow the int stride.
  if (width <= 0 || height <= 0 || width > INT_MAX / 4 || height > INT_MAX)
    return false;
  int index;
  if (state.direct == &surface && state.newestBuffer >= 0) {
    // The newest frame was drawn in a buffer of this surface.
    index = state.newestBuffer;
    // The frame exists only in this buffer, so while it is lent or held by the compositor the
    // surface has to wait.
    if (surface.buffers[index].get() == state.lent ||
        surface.buffers[index]->busy)
      return false;
  } else {
    // The slots' busy marks are brought up to date first, because PickSlot sees only the slots and
    // not the buffers.
    for (std::size_t i = 0; i < surface.buffers.size(); ++i)
      surface.slots[i].busy =
          surface.buffers[i] &&
          (surface.buffers[i]->busy || surface.buffers[i].get() == state.lent);
    // Negative means no slot is free; the surface stays behind and is tried again later. An index
    // equal to the number of buffers asks for one more.
    index = PickSlot(surface.slots, region, kBuffersPerSurface);
    if (index < 0) return false;
    if (std::size_t(index) == surface.buffers.size())
      surface.buffers.emplace_back();
    std::unique_ptr<ShmBuffer>& buffer = surface.buffers[index];
    BufferSlot& slot = surface.slots[index];
    if (!buffer || buffer->width != width || buffer->height != height) {
      buffer = ShmBuffer::Create(state.shm, int(width), int(height),
                                 int(width) * 4, WL_SHM_FORMAT_XRGB8888);
      // A new buffer holds nothing of the frame, so the whole region is due. If creation failed,
      // the null pointer makes the next Commit try again.
      slot.stale = region;
      ++state.statistics.buffersCreated;
      if (!buffer) return false;
    }
    // Only what changed since this buffer was last filled is copied. A buffer that sat out two
    // frames has the boxes of both in its stale box.
    const soft::Box area = soft::Intersect(slot.stale, region);
    if (!area.Empty()) CopyArea(state.frame, region, area, *buffer);
    slot.stale = soft::Box{};
    // Nothing is known of what the frame surface's frames left there.
    if (state.direct == &surface)
      buffer->tracking.ink = {0, 0, buffer->width, buffer->height};
  }
  ShmBuffer* const buffer = surface.buffers[index].get();
  BufferSlot& slot = surface.slots[index];

  wl_surface_attach(surface.surface, buffer->buffer, 0, 0);
  // Damage is measured against what the compositor last got from this surface, while stale is
  // measured against one buffer's contents; the two differ as soon as buffers take turns. A first
  // commit or a moved region damages everything.
  const bool whole = !surface.committed || surface.lastRegion != region;
  const soft::Box damage =
      whole ? region : soft::Intersect(surface.damage, region);
  // Damage is given in buffer pixels: desktop column 2000 in a region starting at 1920 is column
  // 80.
  if (!damage.Empty())
    wl_surface_damage_buffer(surface.surface, int(damage.left - region.left),
                             int(damage.top - region.top),
                             int(damage.right - damage.left),
                             int(damage.bottom - damage.top));
  // A viewport allows a fractional ratio. Without one the scale must be whole, as PlanLayout gives
  // when not asked for fractions; the cast relies on that.
  if (surface.viewport)
    wp_viewport_set_destination(surface.viewport, surface.width,
                                surface.height);
  else
    wl_surface_set_buffer_scale(surface.surface, int(state.layout.scale));
  // The request belongs to the pending state, so it must come before the commit it is to answer
  // for.
  surface.frame = wl_surface_frame(surface.surface);
  wl_callback_add_listener(surface.frame, &kFrameListener, &surface);
  wl_surface_commit(surface.surface);

  // From here the compositor may read the buffer, so it must not be drawn into until it is given
  // back.
  buffer->busy = slot.busy = true;
  surface.damage = soft::Box{};
  surface.lastRegion = region;
  surface.committed = true;
  surface.committedIndex = index;
  surface.shownFrame = state.frameNumber;
  ++state.statistics.commits;
  // Counts how often a callback was answered within one refresh; closing the mark keeps a callback
  // from being counted twice.
  if (surface.callbackOpen) {
    surface.callbackOpen = false;
    if (Clock::now() - surface.callbackTime <= RefreshOf(*surface.output))
      ++state.statistics.answeredInTime;
  }
  return true;
}

void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
  SaverSurface& surface = *Of(data);
  wl_callback_destroy(callback);
  // Cleared before Commit, which refuses while a callback is pending.
  surface.frame = nullptr;
  State& state = *surface.state;
  ++state.statistics.callbacks;
  surface.callbackOpen = true;
  surface.callbackTime = Clock::now();
  // With nothing newer the surface rests without a callback, and the next ShowFrame can commit to
  // it at once.
  if (surface.shownFrame < state.frameNumber) Commit(state, surface);
}

// Configured at `width` x `height` logical pixels; 0 leaves it to us,
// and we take the output's size.
void Configured(SaverSurface& surface, int width, int height) {
  // A proposed width of 0 on an output 1920 logical pixels wide gives 1920; width and height are
  // decided separately.
  const OutputGeometry geometry = GeometryOf(*surface.output);
  surface.width = width > 0 ? width : geometry.logicalWidth;
  surface.height = height > 0 ? height : geometry.logicalHeight;
  surface.configured = true;
  Commit(*surface.state, surface);
}

// ---- Ending by the compositor's word ------------------------------------
// A layer surface is closed both when the user's compositor asks the
// saver to go and when its output is unplugged. The difference shows
// once the compositor has handled a round trip: an unplugged output's
// global is gone by then.
struct CloseQuestion {
  State* state;
  // A number and not a pointer, since the Output may be freed before the answer comes.
  std::uint32_t output;  // the registry name of the surface's output
};

void CloseDecided(void* data, wl_callback* callback, std::uint32_t) {
  wl_callback_destroy(callback);
  // LayerClosed allocated the question for this one answer, so it is copied and freed before the
  // process may end.
  const CloseQuestion question = *static_cast<CloseQuestion*>(data);
  delete static_cast<CloseQuestion*>(data);
  // If the output was unplugged, OnGlobalRemove has destroyed its surface by now, nothing matches
  // and the saver goes on. A match means the output is still there and the close was meant for the
  // saver.
  for (auto& surface : question.state->surfaces)
    if (surface->closing && surface->output->name == question.output)
      platform::EndProcess();
}

const wl_callback_listener kCloseListener = {CloseDecided};

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer,
                    std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height) {
  // The acknowledgement must precede the commit that answers it, and Configured may commit at
  // once.
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  // The protocol's sizes are unsigned; capping them keeps the int from turning negative.
  Configured(*Of(data), int(std::min<std::uint32_t>(width, INT_MAX)),
             int(std::min<std::uint32_t>(height, INT_MAX)));
}

void LayerClosed(void* data, zwlr_layer_surface_v1*) {
  SaverSurface& surface = *Of(data);
  // Stops further commits to this surface while the question is open.
  surface.closing = true;
  wl_callback* callback = wl_display_sync(surface.state->display);
  wl_callback_add_listener(
      callback, &kCloseListener,
      new CloseQuestion{surface.state, surface.output->name});
}

const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure,
                                                       LayerClosed};

// Only noted here: the xdg_surface configure that follows completes the set, and
// XdgSurfaceConfigure applies it.
void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width,
                       std::int32_t height, wl_array*) {
  Of(data)->pendingWidth = width;
  Of(data)->pendingHeight = height;
}

// Ends the process at once, without the round trip that LayerClosed waits for.
void ToplevelClose(void*, xdg_toplevel*) { platform::EndProcess(); }
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

// Filled by position. The last two events came with versions 4 and 5 of xdg_wm_base, which is
// bound at up to 5.
const xdg_toplevel_listener kToplevelListener = {
    ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

void XdgSurfaceConfigure(void* data, xdg_surface* xdgSurface,
                         std::uint32_t serial) {
  xdg_surface_ack_configure(xdgSurface, serial);
  SaverSurface& surface = *Of(data);
  Configured(surface, surface.pendingWidth, surface.pendingHeight);
}

const xdg_surface_listener kXdgSurfaceListener = {XdgSurfaceConfigure};

// The layout draws every output at its physical pixels already; the
// object tells a compositor that scales fractionally that we do.
void PreferredScale(void*, wp_fractional_scale_v1*, std::uint32_t) {}
const wp_fractional_scale_v1_listener kFractionalListener = {PreferredScale};

}  // namespace

// Takes the place from the output but the size from the surface, as the compositor may configure a
// size other than the output's.
soft::Box RegionOf(const State& state, const SaverSurface& surface) {
  const OutputGeometry geometry = GeometryOf(*surface.output);
  return RegionOf(state.layout, geometry.logicalX, geometry.logicalY,
                  surface.width, surface.height);
}

// Null for a surface that is not the saver's, which the input handlers take as a sign to ignore
// the event.
SaverSurface* SurfaceOf(State& state, wl_surface* surface) {
  if (!surface) return nullptr;
  for (auto& saver : state.surfaces)
    if (saver->surface == surface) return saver.get();
  return nullptr;
}

void CreateSurface(State& state, Output& output) {
  auto saver = std::make_unique<SaverSurface>();
  SaverSurface& surface = *saver;
  surface.state = &state;
  surface.output = &output;
  surface.surface = wl_compositor_create_surface(state.compositor);
  wl_region* opaque = wl_compositor_create_region(state.compositor);
  // The largest box covers whatever size is configured later and lets the compositor skip what
  // lies behind. The surface takes a copy, so the region can go at once.
  wl_region_add(opaque, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_set_opaque_region(surface.surface, opaque);
  wl_region_destroy(opaque);
  if (state.viewporter)
    surface.viewport =
        wp_viewporter_get_viewport(state.viewporter, surface.surface);
  if (state.viewporter && state.fractionalScale) {
    surface.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(
        state.fractionalScale, surface.surface);
    wp_fractional_scale_v1_add_listener(surface.fractional,
                                        &kFractionalListener, &surface);
  }
  if (state.layerShell) {
    surface.layer = zwlr_layer_shell_v1_get_layer_surface(
        state.layerShell, surface.surface, output.output,
        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "gyrosav");
    // Size 0 leaves the size to the compositor, which the protocol allows only with opposite edges
    // anchored; with all four the surface fills the output.
    zwlr_layer_surface_v1_set_size(surface.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(surface.layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With -1 the surface reaches under panels instead of being moved aside for them.
    zwlr_layer_surface_v1_set_exclusive_zone(surface.layer, -1);
    // Without the keyboard focus no key press would reach the Key handler.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        surface.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    zwlr_layer_surface_v1_add_listener(surface.layer, &kLayerListener,
                                       &surface);
  } else {
    surface.xdgSurface =
        xdg_wm_base_get_xdg_surface(state.wmBase, surface.surface);
    xdg_surface_add_listener(surface.xdgSurface, &kXdgSurfaceListener,
                             &surface);
    surface.toplevel = xdg_surface_get_toplevel(surface.xdgSurface);
    xdg_toplevel_add_listener(surface.toplevel, &kToplevelListener, &surface);
    xdg_toplevel_set_title(surface.toplevel, kCaption);
    xdg_toplevel_set_app_id(surface.toplevel, "gyrosav");
    xdg_toplevel_set_fullscreen(surface.toplevel, output.output);
  }
  // This commit, without a buffer, is what prompts the first configure; only after that may a
  // buffer be attached.
  wl_surface_commit(surface.surface);
  // Moving the unique_ptr leaves the surface where it is, so the pointers given to the listeners
  // stay good.
  state.surfaces.push_back(std::move(saver));
}

void DestroySurface(State& state, Output& output) {
  auto found = std::find_if(
      state.surfaces.begin(), state.surfaces.end(),
      [&](const auto& surface) { return surface->output == &output; });
  if (found == state.surfaces.end()) return;
  SaverSurface& surface = **found;
  // Pointers to the surface held elsewhere are dealt with while it still exists.
  ForgetSurface(state, &surface);
  SurfaceGoing(state, surface);
  // A callback left alive would run FrameDone on freed memory.
  if (surface.frame) wl_callback_destroy(surface.frame);
  if (surface.fractional) wp_fractional_scale_v1_destroy(surface.fractional);
  if (surface.viewport) wp_viewport_destroy(surface.viewport);
  // The protocol wants role objects gone before their wl_surface, and the toplevel before its
  // xdg_surface.
  if (surface.layer) zwlr_layer_surface_v1_destroy(surface.layer);
  if (surface.toplevel) xdg_toplevel_destroy(surface.toplevel);
  if (surface.xdgSurface) xdg_surface_destroy(surface.xdgSurface);
  wl_surface_destroy(surface.surface);
  surface.buffers.clear();
  state.surfaces.erase(found);
}

void ShowFrame(State& state, soft::Box changed) {
  // Raising the number is what puts the surfaces behind, so it comes before CommitLagging.
  ++state.frameNumber;
  ++state.statistics.frames;
  const bool direct = TakeFrame(state, changed);
  for (auto& surface : state.surfaces) {
    // Damage goes to every surface, since the compositor must be told of a change however the
    // pixels reach the buffer. Slots are marked for copying except on the direct surface when
    // TakeFrame returned true.
    surface->damage = soft::Union(surface->damage, changed);
    if (!direct || surface.get() != state.direct)
      MarkChanged(surface->slots, changed);
  }
  CommitLagging(state);
}

// A surface counts once configured and until it is closing; with none the answer is false.
bool ShowingFrames(const State& state) {
  for (const auto& surface : state.surfaces)
    if (surface->configured && !surface->closing) return true;
  return false;
}

void CommitLagging(State& state) {
  // Surfaces with a pending callback are left to FrameDone. One that found no free buffer has no
  // callback to wake it and gets its next chance here.
  for (auto& surface : state.surfaces)
    if (!surface->frame && surface->shownFrame < state.frameNumber)
      Commit(state, *surface);
}

// Also true while a surface merely waits for its callback, since surface->frame is not looked at,
// unlike in CommitLagging.
bool LaggingFrames(const State& state) {
  for (const auto& surface : state.surfaces)
    if (surface->configured && !surface->closing &&
        surface->shownFrame < state.frameNumber)
      return true;
  return false;
}

}  // namespace linux_wayland
