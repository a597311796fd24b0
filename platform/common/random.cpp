// The program's random numbers: one generator, seeded once from the clock.
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/platform.h"

namespace {
std::mt19937_64& Generator() {
  static std::mt19937_64 generator;
  return generator;
}
}  // namespace

namespace platform {

void Randomize() {
  auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  Generator().seed(static_cast<std::uint64_t>(ticks));
}

double Rnd() {
  // 53 random bits scaled by 2^-53: at most 1 - 2^-53, never 1.
  return static_cast<double>(Generator()() >> 11) * 0x1.0p-53;
}

}  // namespace platform
