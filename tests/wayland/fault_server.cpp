// A Wayland compositor that fails its clients, for the saver's fault tests.
//
//   wayland_fault_server MODE
//
// Listens in $XDG_RUNTIME_DIR and prints the socket's name on stdout once
// clients can connect; runs until it is killed. Every mode but "deaf"
// offers wl_compositor, wl_shm (XRGB8888, ARGB8888) and xdg_wm_base, and
// takes every request of every object: new objects are made, a toplevel
// is configured fullscreen at once; nothing is drawn or called back.
//   no-output           no wl_output at all
//   undescribed-output  a wl_output that never sends its description
//   surface-error       an output; the first wl_surface made gets a
//                       protocol error (wl_surface, invalid_size)
//   attach-error        the same error at the first buffer attached
//   output-goes         an output, removed at the first buffer attached
//                       (as when a monitor is unplugged); then the file
//                       "output-gone" is made in $XDG_RUNTIME_DIR
//   deaf                the socket takes connections (the kernel queues
//                       them) and nothing ever reads them, as with a
//                       compositor that has stopped
#include <signal.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xdg-shell-server-protocol.h"

namespace {

enum class Output { None, Undescribed, Described };

struct Mode {
  const char* name;
  Output output;
  // The request that gets the protocol error, the first time it comes.
  const char* faultInterface;
  const char* faultRequest;
  bool deaf;
  bool outputGoes = false;
};

const Mode kModes[] = {
    {"no-output", Output::None, nullptr, nullptr, false},
    {"undescribed-output", Output::Undescribed, nullptr, nullptr, false},
    {"surface-error", Output::Described, "wl_compositor", "create_surface",
     false},
    {"attach-error", Output::Described, "wl_surface", "attach", false},
    {"output-goes", Output::Described, nullptr, nullptr, false, true},
    {"deaf", Output::None, nullptr, nullptr, true},
};

const Mode* mode = nullptr;
wl_global* output = nullptr;
bool faulted = false;
std::uint32_t serial = 0;

int Dispatch(const void*, void* target, std::uint32_t opcode,
             const wl_message* message, wl_argument* arguments);

wl_resource* Make(wl_client* client, const wl_interface* interface, int version,
                  std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, interface, version, id);
  if (!resource) {
    wl_client_post_no_memory(client);
    return nullptr;
  }
  wl_resource_set_dispatcher(resource, Dispatch, nullptr, nullptr, nullptr);
  return resource;
}

bool Is(wl_resource* resource, const char* interface) {
  return std::strcmp(wl_resource_get_class(resource), interface) == 0;
}

// A toplevel is configured at once to the output's size, fullscreen.
void Configure(wl_resource* xdgSurface, wl_resource* toplevel) {
  wl_array states;
  wl_array_init(&states);
  if (auto* state = static_cast<std::uint32_t*>(
          wl_array_add(&states, sizeof(std::uint32_t))))
    *state = XDG_TOPLEVEL_STATE_FULLSCREEN;
  xdg_toplevel_send_configure(toplevel, 640, 480, &states);
  wl_array_release(&states);
  xdg_surface_send_configure(xdgSurface, ++serial);
}

// Every request of every object: new objects are made, fds closed,
// destructors honoured; nothing else is answered.
int Dispatch(const void*, void* target, std::uint32_t,
             const wl_message* message, wl_argument* arguments) {
  // A resource begins with its object, which is what libwayland passes.
  auto* resource = static_cast<wl_resource*>(target);
  wl_client* client = wl_resource_get_client(resource);
  wl_resource* made = nullptr;
  int index = 0;
  for (const char* type = message->signature; *type; ++type) {
    if (*type == '?' || (*type >= '0' && *type <= '9')) continue;
    if (*type == 'h') close(arguments[index].h);
    if (*type == 'n' && message->types[index])
      made = Make(client, message->types[index],
                  wl_resource_get_version(resource), arguments[index].n);
    ++index;
  }
  if (mode->faultInterface && !faulted && Is(resource, mode->faultInterface) &&
      std::strcmp(message->name, mode->faultRequest) == 0) {
    faulted = true;
    wl_resource_post_error(made ? made : resource,
                           WL_SURFACE_ERROR_INVALID_SIZE,
                           "the fault server's protocol error");
    return 0;
  }
  if (mode->outputGoes && output && Is(resource, "wl_surface") &&
      std::strcmp(message->name, "attach") == 0) {
    wl_global_destroy(output);
    output = nullptr;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime) {
      const std::string gone = std::string(runtime) + "/output-gone";
      if (FILE* file = std::fopen(gone.c_str(), "w")) std::fclose(file);
    }
  }
  if (made && Is(made, "xdg_toplevel")) Configure(resource, made);
  if (std::strcmp(message->name, "destroy") == 0 ||
      std::strcmp(message->name, "release") == 0)
    wl_resource_destroy(resource);
  return 0;
}

void BindPlain(wl_client* client, void* data, std::uint32_t version,
               std::uint32_t id) {
  Make(client, static_cast<const wl_interface*>(data), int(version), id);
}

void BindShm(wl_client* client, void*, std::uint32_t version,
             std::uint32_t id) {
  wl_resource* shm = Make(client, &wl_shm_interface, int(version), id);
  if (!shm) return;
  wl_shm_send_format(shm, WL_SHM_FORMAT_XRGB8888);
  wl_shm_send_format(shm, WL_SHM_FORMAT_ARGB8888);
}

void BindOutput(wl_client* client, void*, std::uint32_t version,
                std::uint32_t id) {
  wl_resource* output = Make(client, &wl_output_interface, int(version), id);
  if (!output || mode->output != Output::Described) return;
  wl_output_send_geometry(output, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN,
                          "gyrosav", "fault server",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED,
                      640, 480, 60000);
  if (version >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(output, 1);
  if (version >= WL_OUTPUT_NAME_SINCE_VERSION)
    wl_output_send_name(output, "FAULT-1");
  if (version >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(output);
}

int Stop(int, void* display) {
  wl_display_terminate(static_cast<wl_display*>(display));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Mode& known : kModes)
    if (argc == 2 && std::strcmp(argv[1], known.name) == 0) mode = &known;
  if (!mode) {
    std::fprintf(stderr, "usage: wayland_fault_server");
    for (const Mode& known : kModes) std::fprintf(stderr, " %s", known.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  wl_display* display = wl_display_create();
  const char* socket = display ? wl_display_add_socket_auto(display) : nullptr;
  if (!socket) {
    std::fprintf(stderr,
                 "wayland_fault_server: no socket in XDG_RUNTIME_DIR\n");
    return 1;
  }
  if (!mode->deaf) {
    wl_global_create(display, &wl_compositor_interface, 4,
                     const_cast<wl_interface*>(&wl_compositor_interface),
                     BindPlain);
    wl_global_create(display, &wl_shm_interface, 1, nullptr, BindShm);
    wl_global_create(display, &xdg_wm_base_interface, 5,
                     const_cast<wl_interface*>(&xdg_wm_base_interface),
                     BindPlain);
    if (mode->output != Output::None)
      output = wl_global_create(display, &wl_output_interface, 4, nullptr,
                                BindOutput);
  }
  std::printf("%s\n", socket);
  std::fflush(stdout);
  if (mode->deaf) {
    // The listening socket stays open; no one accepts or reads.
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    sigprocmask(SIG_BLOCK, &ends, nullptr);
    int ended = 0;
    sigwait(&ends, &ended);
    wl_display_destroy(display);
    return 0;
  }
  wl_event_loop* loop = wl_display_get_event_loop(display);
  wl_event_source* signals[] = {
      wl_event_loop_add_signal(loop, SIGTERM, Stop, display),
      wl_event_loop_add_signal(loop, SIGINT, Stop, display)};
  wl_display_run(display);
  for (wl_event_source* source : signals)
    if (source) wl_event_source_remove(source);
  wl_display_destroy_clients(display);
  wl_display_destroy(display);
  return 0;
}
