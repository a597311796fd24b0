// Benchmark: one cycle of the saver at a given screen size, on whatever
// platform it is linked with (headless: our software surfaces; win32: GDI
// and a real window). Prints the time to load frmScreen (snapshot and
// canvas), to set up the cycle, to the first presented frame, and the
// frames per second of a whole revolution at speed 1 (361 frames).
//
//   cycle_bench [width height [motion]]   (the size and motion are
//   only chosen headless; on Windows the screen is what it is)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "saver/cycle.h"
#include "saver/frame_loop.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"
#include "tools/bench/bench_platform.h"

namespace {
using Clock = std::chrono::steady_clock;
double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}
}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1920;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1080;
  const int motion = argc > 3 ? std::atoi(argv[3]) : 0;
  bench::PrepareScreen(width, height, motion);

  saver.maxScale = 0.9f;
  saver.minScale = 0.9f;
  saver.angleStep = 0.017453294f;  // speed 1
  saver.depthFactor = 0.1f;

  const auto start = Clock::now();
  frmScreen::Load();
  frmScreen::Show();
  const auto loaded = Clock::now();
  NewCycle();
  AllocateStrips();
  const auto cycleReady = Clock::now();
  StartMotion();
  const auto done = Clock::now();

  const int frames = 361;  // a revolution at speed 1, in either direction
  const double revolution = Milliseconds(done - cycleReady);
  std::printf("screen %dx%d motion %d: load %.1f ms, cycle set-up %.1f ms, "
              "first frame at %.1f ms, %d frames in %.0f ms = %.1f frames/s\n",
              width, height, int(saver.motion), Milliseconds(loaded - start),
              Milliseconds(cycleReady - loaded),
              Milliseconds(cycleReady - start) + revolution / frames, frames,
              revolution, frames * 1000.0 / revolution);
  return 0;
}
