// The cycle benchmark on Windows: the real screen and GDI; the motion is
// whatever the generator draws.
#include "platform/platform.h"
#include "tools/bench/bench_platform.h"

namespace bench {
void PrepareScreen(int, int, int) { platform::Randomize(); }
}  // namespace bench
