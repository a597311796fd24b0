#include "saver/rotate_point.h"

#include <cmath>

#include "saver/numbers.h"

RotatedPoint RotatePoint(std::int16_t x, std::int16_t y, std::int16_t z,
                         float ax, float ay, float az) {
  using numbers::ToSingle;
  const double px = float(x), py = float(y), pz = float(z);
  const double cosX = std::cos(double(ax)), sinX = std::sin(double(ax));
  const double cosY = std::cos(double(ay)), sinY = std::sin(double(ay));
  const double cosZ = std::cos(double(az)), sinZ = std::sin(double(az));

  const float y1 = ToSingle(py * cosX - pz * sinX);
  const float z1 = ToSingle(py * sinX + pz * cosX);
  const float x2 = ToSingle(px * cosY - double(z1) * sinY);
  const float z2 = ToSingle(px * sinY + double(z1) * cosY);
  return {numbers::ToInt32(double(x2) * cosZ - double(y1) * sinZ),
          numbers::ToInt32(double(x2) * sinZ + double(y1) * cosZ),
          numbers::ToInt32(double(z2))};
}
