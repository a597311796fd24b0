// What the cycle benchmark needs beyond platform.h, per platform.
#pragma once

namespace bench {
// Headless: a virtual screen of this size with a busy picture and no
// record. Linux and Windows: the real screen; the size is ignored.
void PrepareScreen(int width, int height);
void PrintPeakMemory();
// The window system's own copy of a picture of this size onto the screen,
// once, in milliseconds (0 where there is no window system).
double ServerCopyMilliseconds(int width, int height);
// The drawing threads of the software surfaces (1 where GDI draws).
int DrawingThreads();
void UseDrawingThreads(int threads);
}  // namespace bench
