// The picture that module mode turns, at the host window's size:
//   under a daemon ($XSCREENSAVER_WINDOW set): the desktop picture that
//     XScreenSaver leaves in the _SCREENSAVER_SCREENSHOT property of the
//     window (a pixmap id), else the --image file, else the built-in
//     picture; the screen itself is never read.
//   --root or --window-id alone: the --image file, else the root window,
//     read once at the start as "/s" does.
// A picture of another size is scaled to cover the window, centred; the
// part of the daemon's full-screen picture under a top-level window (one
// monitor of several) is taken as it is.
#pragma once

#include <cstdint>

#include "platform/linux/module_options.h"
#include "platform/soft/soft_gdi.h"

namespace linux_picture {

// `window` is the X window the saver draws on.
void ReadPicture(const linux_module::ModuleOptions& options,
                 unsigned long window, soft::Surface& into);

// The program's own picture, hills and a lake at dusk, drawn at any size.
// Its blue stays below 0x80 everywhere, and so does the blue of any AND of
// its pixels (the saver's shrinking), which tells it from a picture whose
// every pixel has more blue.
void DrawBuiltInPicture(soft::Surface& into);
constexpr std::uint32_t kBuiltInBlueLimit = 0x80;

}  // namespace linux_picture
