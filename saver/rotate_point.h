// RotatePoint: turns a strip's centre about the x, then the y, then the z
// axis. Sines and cosines are taken in double precision of the
// single-precision angles; intermediate coordinates are stored in single
// precision, the results rounded halves to even.
#pragma once

#include <cstdint>

struct RotatedPoint {
  std::int32_t x, y, z;
};

RotatedPoint RotatePoint(std::int16_t x, std::int16_t y, std::int16_t z,
                         float ax, float ay, float az);
