// Small helpers shared by the core tests, over the headless platform.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace fixture {

// A picture whose every pixel is different: red = x, green = y, blue = 7.
soft::Surface Gradient(int width, int height);

// A settings file with the four keys.
std::string SettingsText(const std::string& max, const std::string& min,
                         const std::string& speed, const std::string& threed);

// The calls recorded since index `from` whose text starts with `prefix`.
std::vector<std::string> CallsStartingWith(const std::string& prefix,
                                           std::size_t from = 0);
std::size_t CountCalls(const std::string& prefix, std::size_t from = 0);

// Resets the world and the saver's state, and gives the saver a screen.
void FreshSaver(int screenWidth, int screenHeight, float maxScale,
                float minScale, float angleStep, float depthFactor);

// Reinterprets a float's bits.
unsigned Bits(float value);
float FromBits(unsigned bits);

}  // namespace fixture
