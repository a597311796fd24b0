// The public face of the Wayland client (see wayland_display.h).
#include "platform/linux/wayland/wayland_display.h"

#include <cstdlib>
#include <cstring>

#include "platform/common/steady_clock.h"
#include "platform/linux/wayland/client.h"

namespace linux_wayland {
namespace {

constexpr std::chrono::milliseconds kPortalLimit{3000};
constexpr std::chrono::milliseconds kShowLimit{3000};
// A frame callback is awaited this long at most: an output the compositor
// does not draw (switched off) sends none.
constexpr std::chrono::milliseconds kFrameLimit{1000};
// Once one surface has asked for its next frame, the others have this
// long to ask too; the ones that ask later get the newest frame then.
constexpr std::chrono::milliseconds kLaggardLimit{50};
using platform::common::MicrosecondsOf;

std::string SocketName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name && *name ? name : "wayland-0";
}

bool ScreencopyBarred() {
  const char* barred = std::getenv("GYROSAV_WAYLAND_NO_SCREENCOPY");
  return barred && std::strcmp(barred, "1") == 0;
}

}  // namespace

Display::Display(std::unique_ptr<State> state) : state_(std::move(state)) {}

Display::~Display() {
  // The surfaces' objects go while the connection still stands.
  for (auto& output : state_->outputs) DestroySurface(*state_, *output);
  if (state_->display) wl_display_disconnect(state_->display);
}

std::unique_ptr<Display> Display::Connect(std::string* whyNot) {
  QuietLibraryLog();
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    if (whyNot)
      *whyNot = "no Wayland compositor answers at \"" + SocketName() + "\"";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->display = display;
  ListenToRegistry(*state);
  Roundtrip(*state, "the globals");
  // The outputs describe themselves, then their xdg-output halves.
  Roundtrip(*state, "the outputs");
  Roundtrip(*state, "the outputs' layout");
  if (!state->compositor || !state->shm)
    Fail("the Wayland compositor offers no wl_compositor 4 or no wl_shm");
  if (!state->layerShell && !state->wmBase)
    Fail("the Wayland compositor offers neither layer shell nor xdg-shell");
  std::vector<OutputGeometry> geometries;
  for (Output* output : KnownOutputs(*state))
    geometries.push_back(GeometryOf(*output));
  state->layout = PlanLayout(geometries, state->viewporter != nullptr);
  if (geometries.empty() || state->layout.width <= 0 ||
      state->layout.height <= 0)
    Fail("the Wayland compositor has no output");
  return std::unique_ptr<Display>(new Display(std::move(state)));
}

int Display::DesktopWidth() const { return state_->layout.width; }
int Display::DesktopHeight() const { return state_->layout.height; }

Picture Display::ReadDesktop(soft::Surface& into) {
  into = soft::Surface(DesktopWidth(), DesktopHeight());
  if (!ScreencopyBarred() && CaptureOutputs(*state_, into))
    return Picture::Screencopy;
  if (PortalScreenshot(into, kPortalLimit)) return Picture::Portal;
  into = soft::Surface(DesktopWidth(), DesktopHeight());
  return Picture::None;
}

Shell Display::shell() const {
  return state_->layerShell ? Shell::LayerShell : Shell::Toplevel;
}

void Display::Show(const platform::ScreenWindowHandlers& handlers) {
  State& state = *state_;
  if (state.shown) return;
  FrameSurface();
  state.handlers = handlers;
  state.shown = true;
  for (Output* output : KnownOutputs(state)) CreateSurface(state, *output);
  const Clock::time_point deadline = Clock::now() + kShowLimit;
  auto unshown = [&] {
    for (const auto& surface : state.surfaces)
      if (!surface->committed) return true;
    return false;
  };
  while (unshown() && Clock::now() < deadline)
    ReadEvents(state, std::chrono::milliseconds(20));
}

void Display::HideCursor(bool hidden) {
  State& state = *state_;
  state.cursorHidden = hidden;
  if (hidden && state.pointer && state.pointerSurface)
    wl_pointer_set_cursor(state.pointer, state.pointerSerial, nullptr, 0, 0);
}

soft::Surface& Display::FrameSurface(bool* replaced) {
  bool fresh = false;
  soft::Surface& surface = LendFrame(*state_, &fresh);
  if (replaced) *replaced = fresh;
  return surface;
}

soft::DeviceTracking* Display::FrameTracking() { return LentTracking(*state_); }

void Display::Present(const soft::Box& changed) {
  State& state = *state_;
  ShowFrame(state, changed);
  const Clock::time_point start = Clock::now();
  state.pacing.Presented(MicrosecondsOf(start));
  const std::uint64_t callbacksBefore = state.statistics.callbacks;
  Clock::time_point firstAnswer{};
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (state.statistics.callbacks != callbacksBefore &&
        firstAnswer == Clock::time_point{})
      firstAnswer = now;
    // The next frame is drawn once every surface has this one: committed
    // at once, or at the callback of the last (so drawing has a whole
    // refresh, and the callback is answered as it comes); or once one
    // has it and the others lag behind, or none has for so long that none
    // is drawn. With no surface to show it (every output unplugged), a
    // frame comes as seldom as that too.
    if ((ShowingFrames(state) && !LaggingFrames(state)) ||
        now - start >= kFrameLimit ||
        (firstAnswer != Clock::time_point{} &&
         now - firstAnswer >= kLaggardLimit))
      state.pacing.DisplayReady();
    if (state.pacing.Due(MicrosecondsOf(now))) break;
    ReadEvents(state, std::chrono::milliseconds(5));
    CommitLagging(state);  // a buffer may have come back
  }
  // The wait read the socket: the pump's interval counts from here.
  state.pumpPacing.Pumped(platform::common::SteadyMicroseconds());
}

void Display::Dispatch() {
  State& state = *state_;
  if (wl_display_dispatch_pending(state.display) < 0) CheckConnection(state);
  // The socket is looked into as the pacing says (pump_pacing.h).
  if (!state.pumpPacing.Due(platform::common::SteadyMicroseconds())) return;
  ReadEvents(state, std::chrono::milliseconds(0));
  state.pumpPacing.Pumped(platform::common::SteadyMicroseconds());
}

Statistics Display::statistics() const { return state_->statistics; }

}  // namespace linux_wayland
