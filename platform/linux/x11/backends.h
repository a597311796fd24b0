// The two lives of the saver's window on X11, chosen once: a full-screen
// window of our own ("/s"), or a window that someone else owns and shows
// (module mode: a daemon's, a locker's, the root or a given one).
#pragma once

#include <memory>

#include "platform/linux/display_backend.h"

namespace linux_x11 {

std::unique_ptr<linux_display::Backend> MakeFullScreenWindow();
std::unique_ptr<linux_display::Backend> MakeHostedWindow();

}  // namespace linux_x11
