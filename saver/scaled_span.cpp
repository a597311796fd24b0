/*
 * Trims a span by equal margins for the scale, then lengthens an even remainder by one.
 */
#include "saver/scaled_span.h"

#include "saver/numbers.h"

ScaledExtent ScaledSpan(std::int32_t span, float scale) {
  const double length = span;
  const std::int32_t margin =
      numbers::ToInt32((length - length * double(scale)) / 2);
  std::int32_t far = numbers::ToInt32(std::int64_t(span) - margin);
  // Span 100 at scale 1 has margin 0 and an even extent, so it becomes 101.
  if (((std::int64_t(far) - margin) & 1) == 0) {
    far = numbers::ToInt32(std::int64_t(far) + 1);
  }
  return {margin, numbers::ToInt32(std::int64_t(far) - margin)};
}
