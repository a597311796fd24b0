// The Wayland client's state, shared by the files of this folder and by
// no one else: the globals, the outputs, the saver's surfaces, the seat.
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fractional-scale-v1-client.h"
#include "platform/common/frame_pacing.h"
#include "platform/common/pump_pacing.h"
#include "platform/linux/wayland/damage.h"
#include "platform/linux/wayland/faults.h"
#include "platform/linux/wayland/layout.h"
#include "platform/linux/wayland/wayland_display.h"
#include "viewporter-client.h"
// The layer-shell header names a parameter "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace linux_wayland {

using Clock = std::chrono::steady_clock;

// Buffers a surface has at most: one the compositor shows, one it may
// still hold, one to draw on.
constexpr std::size_t kBuffersPerSurface = 3;

// One wl_shm buffer with its memory, mapped for as long as it lives.
class ShmBuffer {
 public:
  // Null when the memory or the buffer cannot be had.
  static std::unique_ptr<ShmBuffer> Create(wl_shm* shm, int width, int height,
                                           int stride, std::uint32_t format);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  int stride = 0;  // in bytes
  bool busy = false;
  // Where frames are drawn straight into it (direct.cpp): its pixels as a
  // surface, and what is known of them.
  soft::Surface view;
  soft::DeviceTracking tracking;

 private:
  ShmBuffer() = default;
  std::size_t bytes_ = 0;
};

struct State;

struct Output {
  State* state = nullptr;
  std::uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  std::string connector;
  int geometryX = 0, geometryY = 0;
  int transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int modeWidth = 0, modeHeight = 0;
  int refreshMilliHertz = 0;
  int scale = 1;
  bool logicalKnown = false;  // from xdg-output
  int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
  bool done = false;  // the first wl_output.done arrived
};

struct SaverSurface {
  State* state = nullptr;
  Output* output = nullptr;
  wl_surface* surface = nullptr;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  int width = 0, height = 0;                // logical, as configured
  int pendingWidth = 0, pendingHeight = 0;  // a toplevel's, until acked
  bool configured = false;
  bool closing = false;  // closed by the compositor; the end is being decided
  wl_callback* frame = nullptr;  // the frame callback asked for, if any
  Clock::time_point callbackTime;
  bool callbackOpen = false;  // a callback came, no buffer went since
  std::uint64_t shownFrame = 0;
  bool committed = false;
  soft::Box lastRegion;  // of the last commit
  soft::Box damage;      // desktop pixels changed since the last commit
  std::vector<BufferSlot> slots;
  std::vector<std::unique_ptr<ShmBuffer>> buffers;
  int committedIndex = -1;  // of `buffers`: the last one committed
};

struct State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  zwlr_screencopy_manager_v1* screencopy = nullptr;
  zxdg_output_manager_v1* xdgOutputs = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;

  wl_seat* seat = nullptr;
  std::uint32_t seatName = 0;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  wl_touch* touch = nullptr;
  xkb_context* xkbContext = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;
  int shift = 0;
  bool left = false, right = false, middle = false;
  SaverSurface* pointerSurface = nullptr;
  std::uint32_t pointerSerial = 0;
  float pointerX = 0, pointerY = 0;  // desktop pixels

  Layout layout;
  soft::Surface frame;
  soft::DeviceTracking frameTracking;  // of `frame`
  std::uint64_t frameNumber = 0;
  // Frames drawn straight into a surface's buffers (direct.cpp): that
  // surface, the buffer holding the newest frame (-1: `frame` does), and
  // the buffer lent for the frame being drawn, with what it lacked of the
  // newest frame when lent (brought up once, before anything but a whole
  // copy or fill touches it, or at the present).
  SaverSurface* direct = nullptr;
  int newestBuffer = -1;
  ShmBuffer* lent = nullptr;
  SaverSurface* lentSurface = nullptr;
  int lentIndex = -1;
  soft::Box lentStale;
  bool lentBehind = false;
  std::unique_ptr<ShmBuffer> retired;  // a lent buffer whose surface went
  std::vector<std::unique_ptr<SaverSurface>> surfaces;
  bool shown = false;
  bool cursorHidden = false;
  platform::ScreenWindowHandlers handlers{};
  Statistics statistics;
  // Frames come as the compositor asks for them.
  platform::common::FramePacing pacing{
      0, platform::common::FramePacing::Display::Asks};
  // The socket is read at most every quarter millisecond between frames.
  platform::common::PumpPacing pumpPacing{1'000'000};
};

// ---- faults.cpp: waiting on the compositor, and its faults ---------------
// Ends the process when the connection failed (the compositor went away,
// or sent a protocol error).
void CheckConnection(State& state);
// Sends what is queued, waits up to `timeout` for events and dispatches
// them (and those queued already). True when something was read.
bool ReadEvents(State& state, std::chrono::milliseconds timeout);
// Waits until the compositor has handled every request sent so far; a
// compositor that takes longer than `limit` is a fault, named by `what`.
void Roundtrip(State& state, const char* what,
               std::chrono::milliseconds limit = std::chrono::seconds(5));

// ---- outputs.cpp ------------------------------------------------------
void ListenToRegistry(State& state);
// Outputs whose description is complete.
std::vector<Output*> KnownOutputs(State& state);
// The output's logical rectangle and its physical size.
OutputGeometry GeometryOf(const Output& output);

// ---- direct.cpp -------------------------------------------------------
// The surface to draw the next frame on, with what is known of it: a
// buffer of the one surface that shows the whole desktop, else `frame`.
// `replaced`: it is new and black.
soft::Surface& LendFrame(State& state, bool* replaced);
soft::DeviceTracking* LentTracking(State& state);
// Takes the frame drawn on the lent surface, of which `changed` differs
// from the last one (widened to what the lent buffer differed in). True
// when it is now the newest buffer of `direct`, whose other buffers
// have been told what they lack; false when it is `frame`.
bool TakeFrame(State& state, soft::Box& changed);
// Frames go through `frame` again, which takes the newest frame.
void LeaveDirect(State& state);
// A surface going: its lent buffer lives on until the frame is taken.
void SurfaceGoing(State& state, SaverSurface& surface);

// ---- surfaces.cpp -----------------------------------------------------
void CreateSurface(State& state, Output& output);
void DestroySurface(State& state, Output& output);
// A new frame of which `changed` differs: to every ready surface.
void ShowFrame(State& state, soft::Box changed);
// True while a surface that shows frames lacks the newest: it waits for
// the callback of the one before.
bool LaggingFrames(const State& state);
// Commits the newest frame to the surfaces that lack it and wait for no
// callback (a new frame, or one whose buffers were all held when it came).
void CommitLagging(State& state);
// Whether any surface can show a frame (configured, not closing).
bool ShowingFrames(const State& state);
SaverSurface* SurfaceOf(State& state, wl_surface* surface);
// The desktop pixels a surface shows.
soft::Box RegionOf(const State& state, const SaverSurface& surface);

// ---- input.cpp --------------------------------------------------------
void BindSeat(State& state, std::uint32_t name, std::uint32_t version);
void ForgetSeat(State& state);
// A surface going away: the pointer is no longer over it.
void ForgetSurface(State& state, SaverSurface* surface);

// ---- capture.cpp, portal.cpp -------------------------------------------
// Every output by screencopy, at its place; false when one fails.
bool CaptureOutputs(State& state, soft::Surface& into);
// The portal's screenshot, scaled to `into`'s size; false without one
// within the time.
bool PortalScreenshot(soft::Surface& into, std::chrono::milliseconds limit);

}  // namespace linux_wayland
