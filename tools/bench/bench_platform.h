// What the cycle benchmark needs beyond platform.h, per platform.
#pragma once

namespace bench {
// Headless: a virtual screen of this size with a busy picture and no
// record. Linux and Windows: the real screen; the size is ignored.
void PrepareScreen(int width, int height);
void PrintPeakMemory();
}  // namespace bench
