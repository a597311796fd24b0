// The cycle benchmark on Windows: the real screen and GDI.
#include <cstdio>

#include "platform/platform.h"
#include "tools/bench/bench_platform.h"

namespace bench {
void PrepareScreen(int, int) { platform::Randomize(); }
void PrintPeakMemory() {
  std::printf("peak memory: not measured on Windows\n");
}
double ServerCopyMilliseconds(int, int) { return 0; }
int DrawingThreads() { return 1; }
void UseDrawingThreads(int) {}
}  // namespace bench
