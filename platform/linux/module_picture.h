// The picture that module mode turns, at the host window's size:
//   the --image file, wherever the saver runs;
//   else under XScreenSaver: what its image helper gives for the user's
//     choices (image_helper.h), else the built-in picture;
//   else under another daemon or locker ($XSCREENSAVER_WINDOW set): a
//     pixmap named by the window's _SCREENSAVER_SCREENSHOT property (a
//     window named there is ignored), else the built-in picture;
//   else (--root or --window-id alone): the root window, read once at the
//     start as "/s" does.
// While $XSCREENSAVER_WINDOW is set no window's contents are ever read.
// A picture of another size is scaled to cover the window, centred; the
// part of a full-screen picture under a top-level window (one monitor of
// several) is taken as it is. Files are decoded at about the window's size
// where their format allows it.
#pragma once

#include <cstdint>

#include "platform/linux/module_options.h"
#include "platform/soft/soft_gdi.h"

namespace linux_picture {

// The largest picture taken from a file or a pixmap: larger ones are
// refused with one line (a hostile file can declare any size in a few
// bytes). 40 million pixels are a 7680 x 5200 photograph, 160 MB decoded.
constexpr long long kMaxPixels = 40'000'000;
constexpr int kMaxSide = 16384;
constexpr long long kMaxFileBytes = 256ll << 20;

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
