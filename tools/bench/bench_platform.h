// What the cycle benchmark needs beyond platform.h, per platform.
#pragma once

namespace bench {
// Headless: a virtual screen of this size with a busy picture, no record,
// and fixed random numbers for the given motion. Win32: the real screen.
void PrepareScreen(int width, int height, int motion);
}  // namespace bench
