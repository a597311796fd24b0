// The cycle benchmark over the headless platform.
#include "platform/headless/headless.h"
#include "tools/bench/bench_platform.h"

namespace bench {

void PrepareScreen(int width, int height, int motion) {
  headless::Reset();
  headless::SetRecording(false);
  soft::Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.at(x, y) = unsigned(x * 7 ^ y * 13) & 0xFFFFFF;
    }
  }
  headless::SetScreen(picture);
  headless::SetRandomNumbers({0.5, 0.5, 0.5, (motion + 0.5) / 4});
}

}  // namespace bench
