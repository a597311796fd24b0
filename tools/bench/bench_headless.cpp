// The cycle benchmark over the headless platform.
#include <sys/resource.h>

#include <cstdio>
#include <vector>

#include "platform/headless/headless.h"
#include "tools/bench/bench_platform.h"

namespace bench {

void PrepareScreen(int width, int height) {
  headless::Reset();
  headless::SetRecording(false);
  soft::Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.at(x, y) = unsigned(x * 7 ^ y * 13) & 0xFFFFFF;
    }
  }
  headless::SetScreen(picture);
  // Scale, left, top and motion for 64 cycles: two of rows, two of columns, and
  // so on.
  std::vector<double> numbers;
  for (int cycle = 0; cycle < 64; ++cycle) {
    numbers.insert(numbers.end(), {0.5, 0.5, 0.5, (cycle / 2) % 2 ? 0.6 : 0.1});
  }
  headless::SetRandomNumbers(numbers);
}

void PrintPeakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory (resident): %.1f MB\n", usage.ru_maxrss / 1024.0);
}

double ServerCopyMilliseconds(int, int) { return 0; }

}  // namespace bench
