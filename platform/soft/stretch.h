// The pixel work behind soft::StretchBlt and soft::BitBlt: which source
// pixels reach which destination pixels, following Windows' GDI as Wine
// implements it (the program's reference), in the default stretch mode
// BLACKONWHITE. Internal to the software surfaces.
#pragma once

#include <cstdint>

#include "platform/soft/soft_gdi.h"

namespace soft::detail {

enum class Destination { Color, Monochrome };

// Copies the source rectangle (sourceX, sourceY, sourceWidth, sourceHeight)
// of `source` into the rectangle (x, y, width, height) of `destination`,
// shrunk or stretched to fit; a negative extent mirrors. Pixels outside
// either surface are neither read nor written. A monochrome destination
// keeps white as white and turns every other colour black. Returns what
// GDI returns: true also when nothing is visible, false when the visible
// parts of the two rectangles do not meet. The two surfaces may be the
// same one.
bool StretchCopy(Surface& destination, Destination kind, int x, int y,
                 int width, int height, const Surface& source, int sourceX,
                 int sourceY, int sourceWidth, int sourceHeight);

}  // namespace soft::detail
