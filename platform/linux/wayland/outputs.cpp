// The registry's globals and the outputs: bound as they are announced,
// each output with its xdg-output description where the compositor has
// one; an output announced while the saver shows gets its surface as soon
// as it is described, and one that goes away takes its surface along.
#include <algorithm>
#include <cstring>

#include "platform/linux/wayland/client.h"

namespace linux_wayland {
namespace {

// Binds the compositor's globals into State and keeps state.outputs in step with what it
// announces. OnGlobal fills the pointers for the single globals, hands seats to BindSeat and makes
// an Output for each wl_output, whose listeners store mode, scale and place as events arrive. The
// done events then call Described, which creates or refreshes the output's surface while the saver
// shows. KnownOutputs and GeometryOf hand the finished descriptions to the rest of the client.
Output* Of(void* data) { return static_cast<Output*>(data); }

// Where there is an xdg-output manager, both wl_output's done and a logical size are needed;
// without one, done alone is enough.
bool Known(const State& state, const Output& output) {
  return output.done && (output.logicalKnown || !state.xdgOutputs);
}

// A newly described output, or one described anew (moved, resized).
void Described(Output& output) {
  State& state = *output.state;
  // Before the saver shows, descriptions are only collected.
  if (!Known(state, output) || !state.shown) return;
  for (auto& surface : state.surfaces)
    if (surface->output == &output) {
      // Its region may have moved: the next frame goes whole.
      surface->damage = soft::Union(surface->damage, RegionOf(state, *surface));
      return;
    }
  CreateSurface(state, output);
}

void OnGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y,
                std::int32_t, std::int32_t, std::int32_t, const char*,
                const char*, std::int32_t transform) {
  Of(data)->geometryX = x;
  Of(data)->geometryY = y;
  Of(data)->transform = transform;
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
            std::int32_t height, std::int32_t refresh) {
  // A compositor may list other modes as well; taking them would overwrite the size and rate in
  // use.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  Of(data)->modeWidth = width;
  Of(data)->modeHeight = height;
  Of(data)->refreshMilliHertz = refresh;
}

void OnDone(void* data, wl_output*) {
  Of(data)->done = true;
  Described(*Of(data));
}

void OnScale(void* data, wl_output*, std::int32_t factor) {
  // Kept at 1 or more because GeometryOf divides by it.
  Of(data)->scale = std::max(1, int(factor));
}

void OnName(void* data, wl_output*, const char* name) {
  Of(data)->connector = name ? name : "";
}

void OnDescription(void*, wl_output*, const char*) {}

// Filled by position, so the order must match the protocol's events. Name and description came
// with version 4, the highest that OnGlobal binds.
const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone,
                                            OnScale,    OnName, OnDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x,
                       std::int32_t y) {
  Of(data)->logicalX = x;
  Of(data)->logicalY = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width,
                   std::int32_t height) {
  Of(data)->logicalWidth = width;
  Of(data)->logicalHeight = height;
  // An empty size counts as not known, which keeps the output out of KnownOutputs.
  Of(data)->logicalKnown = width > 0 && height > 0;
}

// Sent by xdg-output versions before 3 only; from 3 on wl_output.done ends
// a description.
void OnXdgDone(void* data, zxdg_output_v1* xdgOutput) {
  if (zxdg_output_v1_get_version(xdgOutput) < 3) Described(*Of(data));
}

void OnXdgName(void*, zxdg_output_v1*, const char*) {}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {
    OnLogicalPosition, OnLogicalSize, OnXdgDone, OnXdgName, OnXdgDescription};

void DescribeLogically(State& state, Output& output) {
  // Globals come in no fixed order. An output announced before the manager gets its xdg-output
  // when the manager arrives, a later one at once; the second test keeps it from getting two.
  if (!state.xdgOutputs || output.xdgOutput) return;
  output.xdgOutput =
      zxdg_output_manager_v1_get_xdg_output(state.xdgOutputs, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) {
  // The answer must carry the ping's serial; a client that does not answer may be treated as hung.
  xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {Ping};

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name,
        const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
  // Binding above the offered version is a protocol error, so offered 6 and wanted 5 gives 5, and
  // offered 2 gives 2.
  return static_cast<T*>(
      wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
              const char* interface, std::uint32_t version) {
  State& state = *static_cast<State*>(data);
  auto is = [&](const wl_interface& known) {
    return std::strcmp(interface, known.name) == 0;
  };
  // For the single globals the first one announced is kept; the null tests let a second fall
  // through unused.
  if (is(wl_compositor_interface) && !state.compositor) {
    // state.compositor stays null in this case.
    if (version < 4) return;  // damage in buffer pixels needs version 4
    state.compositor = Bind<wl_compositor>(
        registry, name, &wl_compositor_interface, version, 4);
  } else if (is(wl_shm_interface) && !state.shm) {
    state.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (is(xdg_wm_base_interface) && !state.wmBase) {
    state.wmBase =
        Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 5);
    xdg_wm_base_add_listener(state.wmBase, &kWmBaseListener, nullptr);
  } else if (is(zwlr_layer_shell_v1_interface) && !state.layerShell) {
    state.layerShell = Bind<zwlr_layer_shell_v1>(
        registry, name, &zwlr_layer_shell_v1_interface, version, 4);
  } else if (is(zwlr_screencopy_manager_v1_interface) && !state.screencopy) {
    state.screencopy = Bind<zwlr_screencopy_manager_v1>(
        registry, name, &zwlr_screencopy_manager_v1_interface, version, 3);
  } else if (is(zxdg_output_manager_v1_interface) && !state.xdgOutputs) {
    state.xdgOutputs = Bind<zxdg_output_manager_v1>(
        registry, name, &zxdg_output_manager_v1_interface, version, 3);
    for (auto& output : state.outputs) DescribeLogically(state, *output);
  } else if (is(wp_viewporter_interface) && !state.viewporter) {
    state.viewporter = Bind<wp_viewporter>(
        registry, name, &wp_viewporter_interface, version, 1);
  } else if (is(wp_fractional_scale_manager_v1_interface) &&
             !state.fractionalScale) {
    state.fractionalScale = Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (is(wl_seat_interface)) {
    BindSeat(state, name, version);
  } else if (is(wl_output_interface)) {
    // On the heap so that its address holds while the vector grows: the listeners and the output's
    // surface keep plain pointers to it.
    auto output = std::make_unique<Output>();
    output->state = &state;
    output->name = name;
    output->output =
        Bind<wl_output>(registry, name, &wl_output_interface, version, 4);
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    DescribeLogically(state, *output);
    state.outputs.push_back(std::move(output));
  }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  State& state = *static_cast<State*>(data);
  // A registry name stands for one global at a time, so a match with the seat settles it.
  if (name == state.seatName) {
    ForgetSeat(state);
    return;
  }
  auto found = std::find_if(state.outputs.begin(), state.outputs.end(),
                            [&](const auto& o) { return o->name == name; });
  if (found == state.outputs.end()) return;
  Output& output = **found;
  // The surface goes first because it points at this output. The erase at the end frees the
  // Output, after which the reference is dead.
  DestroySurface(state, output);
  if (output.xdgOutput) zxdg_output_v1_destroy(output.xdgOutput);
  if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(output.output);
  else
    wl_output_destroy(output.output);
  state.outputs.erase(found);
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

void ListenToRegistry(State& state) {
  state.registry = wl_display_get_registry(state.display);
  // Events are delivered only on dispatch, so a listener added right after the request misses none
  // of them.
  wl_registry_add_listener(state.registry, &kRegistryListener, &state);
}

// The pointers hold until OnGlobalRemove erases the output.
std::vector<Output*> KnownOutputs(State& state) {
  std::vector<Output*> known;
  for (auto& output : state.outputs)
    if (Known(state, *output)) known.push_back(output.get());
  return known;
}

OutputGeometry GeometryOf(const Output& output) {
  OutputGeometry geometry;
  // The odd transforms are the turns by 90 and 270 degrees, flipped or not. A 1920 x 1080 mode
  // with transform 1 is shown as 1080 x 1920.
  const bool quarterTurn = output.transform & 1;
  geometry.physicalWidth = quarterTurn ? output.modeHeight : output.modeWidth;
  geometry.physicalHeight = quarterTurn ? output.modeWidth : output.modeHeight;
  geometry.integerScale = output.scale;
  if (output.logicalKnown) {
    geometry.logicalX = output.logicalX;
    geometry.logicalY = output.logicalY;
    geometry.logicalWidth = output.logicalWidth;
    geometry.logicalHeight = output.logicalHeight;
  } else {
    geometry.logicalX = output.geometryX;
    geometry.logicalY = output.geometryY;
    // Without xdg-output the logical size is worked out from the whole scale: 3840 pixels at scale
    // 2 give 1920.
    geometry.logicalWidth = geometry.physicalWidth / output.scale;
    geometry.logicalHeight = geometry.physicalHeight / output.scale;
  }
  return geometry;
}

}  // namespace linux_wayland
