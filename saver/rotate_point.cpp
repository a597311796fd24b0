#include "saver/rotate_point.h"

#include <cmath>
#include <cstring>

#include "saver/numbers.h"

namespace {

// The sines and cosines of one frame's angles: every strip of a frame is
// turned by the same three, so they are worked out once a frame.
struct Turn {
  float ax = 0, ay = 0, az = 0;
  double cosX = 1, sinX = 0, cosY = 1, sinY = 0, cosZ = 1, sinZ = 0;
};

const Turn& TurnOf(float ax, float ay, float az) {
  static Turn turn;
  // Compared bit for bit, so that -0 and 0 (whose sines differ) stay apart.
  auto same = [](float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
  };
  if (!same(turn.ax, ax) || !same(turn.ay, ay) || !same(turn.az, az)) {
    turn = {ax,
            ay,
            az,
            std::cos(double(ax)),
            std::sin(double(ax)),
            std::cos(double(ay)),
            std::sin(double(ay)),
            std::cos(double(az)),
            std::sin(double(az))};
  }
  return turn;
}

}  // namespace

RotatedPoint RotatePoint(std::int16_t x, std::int16_t y, std::int16_t z,
                         float ax, float ay, float az) {
  using numbers::ToSingle;
  const double px = float(x), py = float(y), pz = float(z);
  const Turn& turn = TurnOf(ax, ay, az);
  const double cosX = turn.cosX, sinX = turn.sinX;
  const double cosY = turn.cosY, sinY = turn.sinY;
  const double cosZ = turn.cosZ, sinZ = turn.sinZ;

  const float y1 = ToSingle(py * cosX - pz * sinX);
  const float z1 = ToSingle(py * sinX + pz * cosX);
  const float x2 = ToSingle(px * cosY - double(z1) * sinY);
  const float z2 = ToSingle(px * sinY + double(z1) * cosY);
  return {numbers::ToInt32(double(x2) * cosZ - double(y1) * sinZ),
          numbers::ToInt32(double(x2) * sinZ + double(y1) * cosZ),
          numbers::ToInt32(double(z2))};
}
