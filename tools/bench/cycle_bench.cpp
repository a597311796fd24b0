// Benchmark: cycles of the saver at the screen's size, on whatever
// platform it is linked with (headless: our software surfaces on a
// virtual screen; linux: the same surfaces on X11; win32: GDI and a real
// window). For each kind of motion it prints the frames per second of a
// whole revolution at speed 1, the CPU time of a frame split into its
// phases, and it prints the time from the start of main to the first
// presented frame, the peak memory, and the time of one memset and one
// memcpy of a canvas: the machine's limit for one clear and one present.
//
//   cycle_bench [width height [speed]]
// The size only counts headless; elsewhere it is the screen's. The speed
// is in degrees per frame (default 1: 361 frames a revolution).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/platform.h"
#include "saver/cycle.h"
#include "saver/frame_loop.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"
#include "tools/bench/bench_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames in the revolution just run: the frame loop's own accumulation.
int FramesPerRevolution() {
  const bool forward = saver.motion == Motion::TumbleForward ||
                       saver.motion == Motion::SpinForward;
  const float step = forward ? saver.angleStep : float(-1.0 * saver.angleStep);
  int frames = 0;
  for (float angle = forward ? 0 : FullTurn();
       forward ? angle <= FullTurn() : angle >= 0; angle = float(double(angle) + step)) {
    ++frames;
  }
  return frames;
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of the process, in milliseconds.
double CpuMilliseconds() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

bool Rows() {
  return saver.motion == Motion::TumbleForward ||
         saver.motion == Motion::TumbleBackward;
}

// The phases of a frame, timed apart on the current cycle's strips and
// averaged over angles spread around the turn.
struct Phases {
  double rotate, clear, strips, present, pumps;
};

template <typename Body>
double CpuOf(Body body) {
  const double start = CpuMilliseconds();
  body();
  return CpuMilliseconds() - start;
}

Phases TimePhases() {
  const int angles = 24, runs = 3;
  const StripAxis axis = Rows() ? StripAxis::Rows : StripAxis::Columns;
  Phases p{};
  for (int k = 0; k < angles * runs; ++k) {
    const float angle = float(k % angles) * 6.2831855f / angles + 0.05f;
    p.rotate += CpuOf([&] { RotateStrips(axis, angle); });
    p.clear += CpuOf(ClearCanvas);
    p.strips += CpuOf([&] { DrawStrips(axis); });
    p.present += CpuOf(Present);
    p.pumps += CpuOf([] {
      for (int i = 0; i < 2 * saver.stripCount + 1; ++i) platform::PumpMessages();
    });
  }
  const double n = angles * runs;
  p.pumps /= n;
  // Rotating and drawing pump once a strip each: take those pumps out.
  const double stripPumps = p.pumps * saver.stripCount / (2 * saver.stripCount + 1);
  p.rotate = p.rotate / n - stripPumps;
  p.clear /= n;
  p.strips = p.strips / n - stripPumps;
  p.present /= n;
  return p;
}

void TimeMemory() {
  const std::size_t bytes = std::size_t(saver.canvasWidth) * saver.canvasHeight * 4;
  std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
  const int runs = 50;
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    std::memset(a.data(), i, bytes);
    asm volatile("" ::"r"(a.data()) : "memory");
  }
  const double set = Milliseconds(Clock::now() - start) / runs;
  start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    asm volatile("" ::"r"(b.data()) : "memory");
  }
  const double copy = Milliseconds(Clock::now() - start) / runs;
  std::printf("canvas %dx%d (%.1f MB): memset %.2f ms, memcpy %.2f ms\n",
              saver.canvasWidth, saver.canvasHeight, bytes / 1e6, set, copy);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  const int width = argc > 2 ? std::atoi(argv[1]) : 1920;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1080;
  const double speed = argc > 3 ? std::atof(argv[3]) : 1;
  bench::PrepareScreen(width, height);

  saver.maxScale = 0.9f;
  saver.minScale = 0.9f;
  saver.angleStep = float(speed * 3.141593 / 180);
  saver.depthFactor = 0.1f;
  frmScreen::Load();
  frmScreen::Show();
  const auto loaded = Clock::now();
  std::printf("screen %dx%d, scale 0.9: load (snapshot, canvas) %.1f ms\n",
              saver.desktopRect.right, saver.desktopRect.bottom,
              Milliseconds(loaded - start));

  bool seen[2] = {false, false};
  double firstFrame = 0;
  for (int cycle = 0; cycle < 8 && !(seen[0] && seen[1]); ++cycle) {
    const auto cycleStart = Clock::now();
    NewCycle();
    AllocateStrips();
    const auto ready = Clock::now();
    const double cpuStart = CpuMilliseconds();
    StartMotion();
    const auto done = Clock::now();
    const double cpu = CpuMilliseconds() - cpuStart;
    const double wall = Milliseconds(done - ready);
    const int frames = FramesPerRevolution();
    if (cycle == 0) firstFrame = Milliseconds(ready - start) + wall / frames;
    if (seen[Rows() ? 0 : 1]) {
      ReleaseCycle();
      continue;
    }
    seen[Rows() ? 0 : 1] = true;
    const Phases p = TimePhases();
    std::printf("%s, %d strips: set-up %.1f ms, %d frames in %.0f ms = %.1f frames/s, "
                "CPU %.2f ms a frame: rotate %.2f, clear %.2f, strips %.2f, "
                "present %.2f, pumps %.2f\n",
                Rows() ? "rows (tumble)" : "columns (spin)", saver.stripCount,
                Milliseconds(ready - cycleStart), frames, wall, frames * 1000.0 / wall,
                cpu / frames, p.rotate, p.clear, p.strips, p.present, p.pumps);
    ReleaseCycle();
  }
  std::printf("start of main to the first presented frame: %.1f ms\n", firstFrame);
  bench::PrintPeakMemory();
  TimeMemory();
  std::fflush(stdout);
  return 0;
}
