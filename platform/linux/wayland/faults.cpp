// Waiting on the compositor, always for a bounded time, and the end of the
// process when the connection fails (see client.h).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/linux/wayland/client.h"

namespace linux_wayland {

void Fail(const std::string& what) {
  std::fprintf(stderr, "gyrosav: %s\n", what.c_str());
  std::fflush(stderr);
  _exit(1);
}

namespace {

void Unsaid(const char*, va_list) {}

}  // namespace

void QuietLibraryLog() { wl_log_set_handler_client(Unsaid); }

void CheckConnection(State& state) {
  const int error = wl_display_get_error(state.display);
  if (error == 0) return;
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code =
        wl_display_get_protocol_error(state.display, &interface, &id);
    Fail("protocol error from the Wayland compositor: " +
         std::string(interface ? interface->name : "unknown interface") +
         " object " + std::to_string(id) + ", code " + std::to_string(code));
  }
  Fail(std::string("lost the connection to the Wayland compositor (") +
       std::strerror(error) + ")");
}

namespace {

int Milliseconds(std::chrono::milliseconds timeout) {
  return int(std::clamp<std::int64_t>(timeout.count(), 0, 60'000));
}

void DispatchQueued(State& state) {
  if (wl_display_dispatch_pending(state.display) < 0) CheckConnection(state);
}

}  // namespace

bool ReadEvents(State& state, std::chrono::milliseconds timeout) {
  wl_display* display = state.display;
  const int fd = wl_display_get_fd(display);
  while (wl_display_prepare_read(display) != 0) DispatchQueued(state);
  // What has come is read before anything is written: a compositor that
  // ends the connection for a protocol error sends the error first, and
  // once a write to the closed socket has failed the library reads no
  // more, so the reason would be lost.
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, 0) > 0) {
    if (wl_display_read_events(display) < 0) {
      CheckConnection(state);
      Fail("lost the connection to the Wayland compositor");
    }
    DispatchQueued(state);
    while (wl_display_prepare_read(display) != 0) DispatchQueued(state);
  }
  // A full socket takes what it can; the rest goes on the next call.
  while (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display);
      CheckConnection(state);
      Fail(std::string("lost the connection to the Wayland compositor (") +
           std::strerror(errno) + ")");
    }
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, Milliseconds(timeout)) <= 0) break;
  }
  pollfd in{fd, POLLIN, 0};
  const int ready = poll(&in, 1, Milliseconds(timeout));
  bool read = false;
  if (ready > 0) {
    if (wl_display_read_events(display) < 0) {
      CheckConnection(state);
      Fail("lost the connection to the Wayland compositor");
    }
    read = true;
  } else {
    wl_display_cancel_read(display);
  }
  DispatchQueued(state);
  return read;
}

namespace {

void SyncDone(void* data, wl_callback* callback, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}

const wl_callback_listener kSyncListener = {SyncDone};

}  // namespace

void Roundtrip(State& state, const char* what,
               std::chrono::milliseconds limit) {
  bool done = false;
  wl_callback* callback = wl_display_sync(state.display);
  wl_callback_add_listener(callback, &kSyncListener, &done);
  const Clock::time_point deadline = Clock::now() + limit;
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0)
      Fail(std::string("the Wayland compositor does not answer (") + what +
           ")");
    ReadEvents(state, std::min(left, std::chrono::milliseconds(100)));
  }
}

}  // namespace linux_wayland
