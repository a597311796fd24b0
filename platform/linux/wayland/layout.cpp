// The desktop's layout over the outputs (see layout.h).
#include "platform/linux/wayland/layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace linux_wayland {
namespace {

// Fits the outputs into one scaled desktop and maps logical rectangles onto its pixels. PlanLayout
// takes the outputs' logical bounding box and their largest scale; RegionOf applies the resulting
// Layout.
std::int64_t Scaled(double logical, double scale) {
  return std::int64_t(std::nearbyint(logical * scale));
}

}  // namespace

Layout PlanLayout(const std::vector<OutputGeometry>& outputs, bool fractional) {
  Layout layout;
  if (outputs.empty()) return layout;
  double scale = 1;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (const OutputGeometry& output : outputs) {
    // An output of 2880 physical over 1920 logical pixels has scale 1.5; beside one at scale 1,
    // both are drawn at 1.5.
    double own = std::max(1, output.integerScale);
    if (fractional && output.logicalWidth > 0 && output.physicalWidth > 0)
      own = double(output.physicalWidth) / output.logicalWidth;
    scale = std::max(scale, own);
    left = std::min(left, output.logicalX);
    top = std::min(top, output.logicalY);
    right = std::max(right, output.logicalX + output.logicalWidth);
    bottom = std::max(bottom, output.logicalY + output.logicalHeight);
  }
  layout.scale = scale;
  layout.originX = left;
  layout.originY = top;
  layout.width = int(Scaled(right - left, scale));
  layout.height = int(Scaled(bottom - top, scale));
  return layout;
}

soft::Box RegionOf(const Layout& layout, int logicalX, int logicalY,
                   int logicalWidth, int logicalHeight) {
  const double x = double(logicalX) - layout.originX;
  const double y = double(logicalY) - layout.originY;
  soft::Box box;
  box.left = Scaled(x, layout.scale);
  box.top = Scaled(y, layout.scale);
  // Edges are scaled, not sizes, so neighbours meet without gap or overlap: at 1.5 a shared edge
  // at 101 becomes 152 for both.
  box.right = Scaled(x + logicalWidth, layout.scale);
  box.bottom = Scaled(y + logicalHeight, layout.scale);
  return box;
}

}  // namespace linux_wayland
