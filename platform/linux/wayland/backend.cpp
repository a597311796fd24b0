// The saver's window on Wayland (see backend.h): frmScreen is the saver's
// surfaces on every output, its frame the client's frame surface, paced by
// the compositor; the desktop's picture is the compositor's, else the
// program's own picture. ImeForm has no surface: nobody could see it.
#include "platform/linux/wayland/backend.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/module_picture.h"
#include "platform/linux/wayland/faults.h"
#include "platform/linux/wayland/wayland_display.h"

namespace linux_wayland {
namespace {

class WaylandBackend : public linux_display::Backend {
 public:
  explicit WaylandBackend(std::unique_ptr<Display> display)
      : display_(std::move(display)) {}

  int DesktopWidth() override { return display_->DesktopWidth(); }
  int DesktopHeight() override { return display_->DesktopHeight(); }
  void ReadDesktop(soft::Surface& into) override {
    if (display_->ReadDesktop(into) == Picture::None)
      linux_picture::DrawBuiltInPicture(into);
  }
  // The compositor scales for the user; frmScreen's pixels are physical
  // ones and ImeForm is never seen, so Windows' default serves.
  int PixelsPerInch() override { return 96; }

  void LoadScreen(const platform::ScreenWindowHandlers& handlers) override {
    handlers_ = handlers;
  }
  // The compositor places and stacks the saver's surfaces.
  void PlaceScreen(bool, int, int, bool, int, int, bool) override {}
  void ShowScreen() override { display_->Show(handlers_); }
  int ScreenWidth() override { return display_->DesktopWidth(); }
  int ScreenHeight() override { return display_->DesktopHeight(); }
  void SetCursorHidden(bool hidden) override { display_->HideCursor(hidden); }
  void PlaceAuxiliary(int, int, int, bool) override {}

  soft::Surface& FrameSurface(bool* replaced) override {
    return display_->FrameSurface(replaced);
  }
  soft::DeviceTracking* FrameTracking() override {
    return display_->FrameTracking();
  }
  void Present(const soft::Box& changed) override {
    display_->Present(changed);
  }
  void Pump() override { display_->Dispatch(); }
  // The surfaces go with the connection.
  void Close() override { display_.reset(); }

  Display* client() { return display_.get(); }

 private:
  std::unique_ptr<Display> display_;
  platform::ScreenWindowHandlers handlers_{};
};

}  // namespace

bool CompositorAnswers() {
  QuietLibraryLog();
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // libwayland finds a relative name only in the runtime directory.
  const bool absolute = name && name[0] == '/';
  if (!absolute && !(runtime && *runtime)) return false;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  wl_display_disconnect(display);
  return true;
}

std::unique_ptr<linux_display::Backend> MakeBackend() {
  std::string why;
  std::unique_ptr<Display> display = Display::Connect(&why);
  if (!display) Fail(why);
  return std::make_unique<WaylandBackend>(std::move(display));
}

Display* ClientOf(linux_display::Backend& backend) {
  auto* wayland = dynamic_cast<WaylandBackend*>(&backend);
  return wayland ? wayland->client() : nullptr;
}

}  // namespace linux_wayland
