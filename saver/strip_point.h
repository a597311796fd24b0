// A strip of the picture and the four motions of a cycle.
#pragma once

#include <cstdint>

// The centre of one strip, relative to the centre of the cycle image, in
// pixels: x grows to the right, y downward, z toward the viewer.
struct StripPoint {
  std::int16_t x;
  std::int16_t y;
  std::int16_t z;
};

enum class Motion : std::int16_t {
  TumbleForward = 0,   // rows about the horizontal axis, 0 up to a turn
  TumbleBackward = 1,  // rows, one turn down to 0
  SpinForward = 2,     // columns about the vertical axis, 0 up to a turn
  SpinBackward = 3,    // columns, one turn down to 0
};
