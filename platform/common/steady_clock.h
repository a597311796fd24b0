// The steady clock in whole microseconds: the ticks that the Linux
// platform's windows give the pacing rules of platform/common.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::common {

inline std::int64_t MicrosecondsOf(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             time.time_since_epoch())
      .count();
}

inline std::int64_t SteadyMicroseconds() {
  return MicrosecondsOf(std::chrono::steady_clock::now());
}

}  // namespace platform::common
