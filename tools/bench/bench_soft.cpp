// The benchmark's thread count, on the platforms that draw with our
// software surfaces.
#include "platform/soft/soft_gdi.h"
#include "tools/bench/bench_platform.h"

namespace bench {

int DrawingThreads() { return soft::CurrentDrawingOptions().threads; }

void UseDrawingThreads(int threads) {
  soft::DrawingOptions options = soft::CurrentDrawingOptions();
  options.threads = threads;
  options.threadUse = soft::ThreadUse::All;
  soft::SetDrawingOptions(options);
}

}  // namespace bench
