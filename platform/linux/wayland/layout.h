// Where the compositor's outputs lie in the one desktop picture the saver
// turns: the outputs' logical layout, scaled by the largest output scale,
// so that the output with the densest pixels is drawn at its physical
// pixels and every other one at the same density, which the compositor
// scales down (as grim composes a screenshot of several outputs).
//
// Lacks: a layout of its own for outputs of different scales (each at its
// physical pixels side by side); such a desktop is not one rectangle.
#pragma once

#include <vector>

#include "platform/soft/soft_gdi.h"

namespace linux_wayland {

// One output as the compositor describes it.
struct OutputGeometry {
  int logicalX = 0, logicalY = 0;
  int logicalWidth = 0, logicalHeight = 0;
  // The mode's size as the output shows it (width and height swapped for
  // a quarter turn).
  int physicalWidth = 0, physicalHeight = 0;
  int integerScale = 1;  // wl_output.scale
};

struct Layout {
  double scale = 1;              // desktop pixels per logical unit
  int originX = 0, originY = 0;  // logical place of the desktop's top left
  int width = 0, height = 0;     // the desktop, in desktop pixels
};

// With a viewporter the scale may be fractional (physical over logical
// width); without one, surfaces take whole buffer scales only, so the
// scale is the largest wl_output.scale. No outputs give an empty layout.
Layout PlanLayout(const std::vector<OutputGeometry>& outputs, bool fractional);

// The desktop pixels of a logical rectangle; halves round to even. May
// reach beyond the desktop (an output added later).
soft::Box RegionOf(const Layout& layout, int logicalX, int logicalY,
                   int logicalWidth, int logicalHeight);

}  // namespace linux_wayland
