/*
 * Puts the headless screen and the global saver into a known state, then lets tests filter the
 * recorded calls. FreshSaver writes settings straight into saver, bypassing the text that
 * SettingsText builds.
 */
#include "tests/core/fixture.h"

#include <cstring>

#include "saver/saver_state.h"

namespace fixture {

soft::Surface Gradient(int width, int height) {
  soft::Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red and green keep the low eight bits, so colours repeat every 256 pixels: x = 300 gives
      // red 44.
      picture.at(x, y) =
          (std::uint32_t(x & 0xFF) << 16) | (std::uint32_t(y & 0xFF) << 8) | 7;
    }
  }
  return picture;
}

std::string SettingsText(const std::string& max, const std::string& min,
                         const std::string& speed, const std::string& threed) {
  return "[screen]\nmax=" + max + "\nmin=" + min + "\nspeed=" + speed +
         "\nthreed=" + threed + "\n";
}

std::vector<std::string> CallsStartingWith(const std::string& prefix,
                                           std::size_t from) {
  std::vector<std::string> found;
  const auto& calls = headless::Calls();
  for (std::size_t i = from; i < calls.size(); ++i) {
    // rfind from position 0 can match only at the start; an empty prefix matches every call.
    if (calls[i].rfind(prefix, 0) == 0) found.push_back(calls[i]);
  }
  return found;
}

std::size_t CountCalls(const std::string& prefix, std::size_t from) {
  return CallsStartingWith(prefix, from).size();
}

void FreshSaver(int screenWidth, int screenHeight, float maxScale,
                float minScale, float angleStep, float depthFactor) {
  headless::Reset();
  headless::SetScreen(Gradient(screenWidth, screenHeight));
  // Replacing the whole state must precede the four assignments, which it would otherwise wipe.
  saver = SaverState{};
  saver.maxScale = maxScale;
  saver.minScale = minScale;
  saver.angleStep = angleStep;
  saver.depthFactor = depthFactor;
}

unsigned Bits(float value) {
  unsigned bits;
  // Copying bytes keeps the bit pattern, where a cast would convert the value: 1.0f gives
  // 0x3F800000.
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromBits(unsigned bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace fixture
