// XScreenSaver's image helper, xscreensaver-getimage: the program through
// which the daemon's own image modes get their picture. It reads the user's
// choices in ~/.xscreensaver (grabDesktopImages, chooseRandomImages,
// imageDirectory) and draws on a pixmap of ours the daemon's picture of the
// desktop, a picture from the user's folder, or colour bars when the user
// allowed neither.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "platform/soft/soft_gdi.h"

namespace linux_image_helper {

// How long the helper may take (a first look through a large picture
// folder is the slow case); it is killed after that.
constexpr std::chrono::seconds kTimeLimit{10};

// True when XScreenSaver's daemon runs on this display: it keeps
// _SCREENSAVER_STATUS on the root window and _SCREENSAVER_VERSION on a
// window of its own. A locker that merely sets $XSCREENSAVER_WINDOW (as
// xsecurelock does) leaves neither.
bool XScreenSaverRuns(Display* display);

// The helper's path: the first xscreensaver-getimage on $PATH (the daemon
// puts its folder of display modes first there), else in the folders where
// the daemon keeps them. Empty when there is none.
std::string Find();

// Runs the helper for `window` onto a pixmap of the surface's size and
// copies what it drew into `into`. False, with one line on stderr, when the
// helper is missing, fails or takes longer than kTimeLimit.
bool Read(Window window, soft::Surface& into);

}  // namespace linux_image_helper
