// Module mode on X11: frmScreen is the host's window (a daemon's, a
// locker's, the root or a given one, module_host.h). We draw on it and
// watch its size, and nothing else: no grab, no cursor, no input, no place
// or stacking of ours; ImeForm has no X window at all. The desktop's
// picture is module mode's (module_picture.h), and the pace is the host's:
// after each frame the saver waits for the next one's time, which is also
// the display's where the server offers Present (paced_presenter.h).
//
// Only what changed goes to the window, and what the window lost: the
// host's own windows over it (a dialog, a fade) leave it Expose events,
// and the next frame brings the exposed part back.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>

#include "platform/common/pump_pacing.h"
#include "platform/common/steady_clock.h"
#include "platform/linux/module_host.h"
#include "platform/linux/x11/backends.h"
#include "platform/linux/x11/paced_presenter.h"
#include "platform/linux/x11/session.h"

namespace linux_x11 {
namespace {

using platform::common::SteadyMicroseconds;

class HostedWindow final : public linux_display::Backend {
 public:
  int DesktopWidth() override { return linux_host::DesktopWidth(); }
  int DesktopHeight() override { return linux_host::DesktopHeight(); }
  void ReadDesktop(soft::Surface& into) override {
    linux_host::ReadDesktop(into);
  }
  int PixelsPerInch() override { return linux_x11::PixelsPerInch(); }

  void LoadScreen(const platform::ScreenWindowHandlers&) override {
    Visual* visual = nullptr;
    int depth = 0;
    window_ = linux_host::AdoptHostWindow(&width_, &height_, &visual, &depth);
    frames_.Attach(window_, visual, depth);
  }
  // The host decides where its window is and what lies above it, and
  // shows it.
  void PlaceScreen(bool, int, int, bool, int, int, bool) override {}
  void ShowScreen() override {}
  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  // The daemon owns the cursor.
  void SetCursorHidden(bool) override {}
  // Nothing of ours may appear beside a daemon's window.
  void PlaceAuxiliary(int, int, int, bool) override {}

  soft::Surface& FrameSurface(bool* replaced) override {
    return frames_.SurfaceFor(width_, height_, replaced);
  }
  soft::DeviceTracking* FrameTracking() override { return frames_.Tracking(); }

  // What changed and what was exposed; then the wait for the next frame.
  void Present(const soft::Box& changed) override {
    frames_.Present(changed);
    pumpPacing_.FramePresented();
    linux_host::AfterPresent(frames_);
  }

  void Pump() override {
    linux_host::CheckForEnd();
    Display* display = ConnectionIfOpen();
    if (!display) return;
    if (pumpPacing_.Due(SteadyMicroseconds())) {
      XPending(display);
      pumpPacing_.Pumped(SteadyMicroseconds());
    }
    while (XEventsQueued(display, QueuedAlready) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (frames_.HandleEvent(event) || event.xany.window != window_) continue;
      if (event.type == Expose) {
        const XExposeEvent& exposed = event.xexpose;
        frames_.Repair(soft::Box{exposed.x, exposed.y,
                                 std::int64_t(exposed.x) + exposed.width,
                                 std::int64_t(exposed.y) + exposed.height});
        continue;
      }
      linux_host::HandleHostEvent(event);
    }
  }

  void Close() override { CloseConnection(); }

 private:
  ::Window window_ = 0;
  int width_ = 0, height_ = 0;
  // At most a frame every --delay.
  PacedPresenter frames_{linux_host::Module()->delayMicroseconds};
  platform::common::PumpPacing pumpPacing_{1'000'000};
};

}  // namespace

std::unique_ptr<linux_display::Backend> MakeHostedWindow() {
  return std::make_unique<HostedWindow>();
}

}  // namespace linux_x11
