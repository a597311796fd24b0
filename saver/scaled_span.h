// ScaledSpan: a span of the desktop at a scale, as a margin and a centred
// extent of odd length (so that every picture has a middle row and a
// middle column to turn about).
#pragma once

#include <cstdint>

struct ScaledExtent {
  std::int32_t margin;
  std::int32_t extent;
};

ScaledExtent ScaledSpan(std::int32_t span, float scale);
