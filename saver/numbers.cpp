#include "saver/numbers.h"

#include <cmath>
#include <limits>

#include "platform/platform.h"

namespace numbers {

double RoundHalfEven(double value) {
  // Done by hand rather than by the rounding mode of the floating-point
  // unit, so that every build rounds the same way. v - floor(v) is exact.
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1.0;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::int32_t ToInt32(double value) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    platform::FatalError();
  }
  return static_cast<std::int32_t>(rounded);
}

std::int32_t ToInt32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    platform::FatalError();
  }
  return static_cast<std::int32_t>(value);
}

std::int16_t ToInt16(std::int64_t value) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    platform::FatalError();
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace numbers
