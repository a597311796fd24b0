// desktop_window: what the tests put on a Wayland desktop for the saver to
// picture. One fullscreen window on every output (and on outputs added
// later), each showing a known picture of the output's pixels:
//   desktop_window census    every pixel has the top bit of all three
//                            channels set (and so has any AND of such
//                            pixels: the saver's shrinking keeps it)
//   desktop_window distinct  a colour of its own for every pixel of a
//                            640-wide desktop
// Drawn at the output's scale. Prints "shown N" once every window has
// been drawn, then runs until killed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xdg-shell-client.h"

namespace {

// Puts a fullscreen picture on each output and tells the caller when all of them are drawn. The
// first registry round trip binds the globals below and makes a Window for each output; the event
// loop in main then drives everything through listeners. An output's first done event creates its
// surface and commits it empty, the compositor answers with a configure, and acknowledging that
// leads to Draw. A later done event draws again at the current scale. The listeners hold raw
// Window pointers, so windows are never erased.
bool distinct = false;
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* wmBase = nullptr;

// The distinct picture numbers the pixels row by row and multiplies by an odd constant modulo
// 2^24, which maps different numbers below 2^24 to different colours; x = 640 in row 0 would
// repeat x = 0 in row 1. In the census picture only the low seven bits vary: x = 20, y = 30 gives
// 0x8C96B2.
std::uint32_t Pixel(int x, int y) {
  if (distinct) return (std::uint32_t(y * 640 + x) * 0x9E3779u) & 0xFFFFFFu;
  return 0x808080u | std::uint32_t((x * 7) & 0x7F) << 16 |
         std::uint32_t((y * 5) & 0x7F) << 8 | std::uint32_t((x + y) & 0x7F);
}

// Width and height are in surface units, the mode's in pixels; Draw converts between them with
// scale.
struct Window {
  wl_output* output = nullptr;
  int scale = 1;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  int width = 0, height = 0;
  int modeWidth = 0, modeHeight = 0;
  bool drawn = false;
};
// Held by pointer so that a Window keeps its address, which the listeners were given, when the
// vector grows.
std::vector<std::unique_ptr<Window>> windows;

void Draw(Window& window) {
  // A first configure may leave the size to us: the output's.
  if (window.width <= 0 || window.height <= 0) {
    // A 1280x720 mode at scale 2 gives 640x360. Multiplying back below keeps the buffer a whole
    // multiple of the scale, as the protocol requires.
    window.width = window.modeWidth / window.scale;
    window.height = window.modeHeight / window.scale;
  }
  // No size from the compositor and no mode yet: drawn stays false, and a later event tries again.
  if (window.width <= 0 || window.height <= 0) return;
  const int width = window.width * window.scale;
  const int height = window.height * window.scale;
  const std::size_t bytes = std::size_t(width) * height * 4;
  const int fd = memfd_create("desktop", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) return;
  auto* pixels = static_cast<std::uint32_t*>(
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[std::size_t(y) * width + x] = Pixel(x, y);
  // The mapping is shared, so the pixels stay in the memfd after it is unmapped.
  munmap(pixels, bytes);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
  wl_buffer* buffer = wl_shm_pool_create_buffer(
      pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
  // request was made, so both can go here.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_set_buffer_scale(window.surface, window.scale);
  wl_surface_attach(window.surface, buffer, 0, 0);
  // Damage is given in buffer pixels, not surface units; this request needs wl_surface version 4.
  wl_surface_damage_buffer(window.surface, 0, 0, width, height);
  wl_surface_commit(window.surface);
  window.drawn = true;
}

// Only records the size, and a zero keeps the earlier value. The xdg_surface configure that closes
// the sequence does the drawing.
void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width,
                       std::int32_t height, wl_array*) {
  auto* window = static_cast<Window*>(data);
  if (width > 0) window->width = width;
  if (height > 0) window->height = height;
}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
xdg_toplevel_listener ToplevelListener() {
  xdg_toplevel_listener listener{};
  listener.configure = ToplevelConfigure;
  listener.close = ToplevelClose;
  listener.configure_bounds = ToplevelBounds;
  listener.wm_capabilities = ToplevelCapabilities;
  return listener;
}
const xdg_toplevel_listener kToplevelListener = ToplevelListener();

void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  // The acknowledgement has to come before the commit in Draw, which then counts as the answer to
  // this configure.
  xdg_surface_ack_configure(surface, serial);
  Draw(*static_cast<Window*>(data));
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

// A client that leaves pings unanswered may be treated as hung.
void Ping(void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {Ping};

void OutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, std::int32_t, const char*, const char*,
                    std::int32_t) {}
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t) {
  // An output may list several modes; only the current one gives the size.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  static_cast<Window*>(data)->modeWidth = width;
  static_cast<Window*>(data)->modeHeight = height;
}
void OutputScale(void* data, wl_output*, std::int32_t scale) {
  static_cast<Window*>(data)->scale = scale > 0 ? scale : 1;
}
// Done closes a batch of output events, so mode and scale are both up to date here.
void OutputDone(void* data, wl_output*) {
  auto* window = static_cast<Window*>(data);
  if (window->surface) {
    Draw(*window);
    return;
  }
  window->surface = wl_compositor_create_surface(compositor);
  window->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, window->surface);
  xdg_surface_add_listener(window->xdgSurface, &kSurfaceListener, window);
  window->toplevel = xdg_surface_get_toplevel(window->xdgSurface);
  xdg_toplevel_add_listener(window->toplevel, &kToplevelListener, window);
  xdg_toplevel_set_app_id(window->toplevel, "gyrosav-test-desktop");
  xdg_toplevel_set_fullscreen(window->toplevel, window->output);
  // This commit carries no buffer: xdg-shell wants an empty first commit, and a buffer may be
  // attached only after the configure it brings.
  wl_surface_commit(window->surface);
}
void OutputName(void*, wl_output*, const char*) {}
void OutputDescription(void*, wl_output*, const char*) {}
wl_output_listener OutputListener() {
  wl_output_listener listener{};
  listener.geometry = OutputGeometry;
  listener.mode = OutputMode;
  listener.done = OutputDone;
  listener.scale = OutputScale;
  listener.name = OutputName;
  listener.description = OutputDescription;
  return listener;
}
const wl_output_listener kOutputListener = OutputListener();

// Globals may be announced in any order, since an output's events arrive only after main has
// checked that the other three exist.
void Global(void*, wl_registry* registry, std::uint32_t name,
            const char* interface, std::uint32_t version) {
  auto is = [&](const wl_interface& known) {
    return std::strcmp(interface, known.name) == 0;
  };
  if (is(wl_compositor_interface)) {
    compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (is(wl_shm_interface)) {
    shm = static_cast<wl_shm*>(
        wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (is(xdg_wm_base_interface)) {
    wmBase = static_cast<xdg_wm_base*>(
        wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(wmBase, &kWmBaseListener, nullptr);
  } else if (is(wl_output_interface)) {
    auto window = std::make_unique<Window>();
    // Version 2 brings the scale and done events; the cap keeps out later additions such as name.
    window->output = static_cast<wl_output*>(wl_registry_bind(
        registry, name, &wl_output_interface, version < 2 ? version : 2));
    wl_output_add_listener(window->output, &kOutputListener, window.get());
    windows.push_back(std::move(window));
  }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

int main(int argc, char** argv) {
  // Any other argument, or none, gives the census picture.
  distinct = argc > 1 && std::strcmp(argv[1], "distinct") == 0;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "desktop_window: no Wayland compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wmBase) {
    std::fprintf(stderr, "desktop_window: the compositor lacks a global\n");
    return 1;
  }
  std::size_t reported = 0;
  // Ends when the connection fails, for example because the compositor has gone.
  while (wl_display_dispatch(display) >= 0) {
    std::size_t drawn = 0;
    for (const auto& window : windows) drawn += window->drawn;
    // Reports once per new total: after "shown 1", a second output gives "shown 2" once its window
    // is drawn. With no outputs both counts are 0 and nothing is printed.
    if (drawn == windows.size() && drawn != reported) {
      reported = drawn;
      // Makes sure the compositor has handled the commits before the line tells the caller so.
      wl_display_roundtrip(display);
      std::printf("shown %zu\n", drawn);
      // Stdout to a pipe is buffered in full, so the line would otherwise not reach a waiting
      // reader.
      std::fflush(stdout);
    }
  }
  return 0;
}
