// The cycle benchmark on X11: the real screen, the real generator.
#include <sys/resource.h>

#include <cstdio>

#include "platform/platform.h"
#include "tools/bench/bench_platform.h"

namespace bench {

void PrepareScreen(int, int) { platform::Randomize(); }

void PrintPeakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory (resident): %.1f MB\n", usage.ru_maxrss / 1024.0);
}

}  // namespace bench
