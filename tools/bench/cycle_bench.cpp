// Benchmark: cycles of the saver at the screen's size, on whatever
// platform it is linked with (headless: our software surfaces on a
// virtual screen; linux: the same surfaces on X11; win32: GDI and a real
// window). For each kind of motion and each thread count it times whole
// revolutions at speed 1 by the wall clock (frames/s over a revolution,
// not CPU time summed over threads), and in the same run the floor of a
// frame: one memset of the canvas (the clear), one read and one write of
// the area the strips cover, one memcpy of the canvas (the present) and
// the window system's own copy of a canvas. The ratio is a frame's time
// over that floor. Thread counts and revolutions are interleaved, and
// medians reported, so a busy machine skews both sides alike. It also
// prints the CPU time of a frame's phases, timed apart.
//
//   cycle_bench [width height [speed [threads]]]
// The size only counts headless; elsewhere it is the screen's. The speed
// is in degrees per frame (default 1: 361 frames a revolution); threads
// is the larger thread count to compare with one (default: the drawing's
// own default). The last line reads
//   summary size=WxH threads=N spin_fps=... tumble_fps=... spin_ratio=...
//   tumble_ratio=...
// for N threads; the line before it, "result threads=1 ...", for one.
#include <algorithm>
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
       forward ? angle <= FullTurn() : angle >= 0;
       angle = float(double(angle) + step)) {
    ++frames;
  }
  return frames;
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMilliseconds() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

bool Rows() {
  return saver.motion == Motion::TumbleForward ||
         saver.motion == Motion::TumbleBackward;
}

// The phases of a frame, CPU time each, on the current cycle's strips,
// averaged over angles spread around the turn. On the software surfaces
// the strips are only recorded while they are "drawn": the drawing shows
// in the present, which reads the canvas.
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
      for (int i = 0; i < 2 * saver.stripCount + 1; ++i)
        platform::PumpMessages();
    });
  }
  const double n = angles * runs;
  p.pumps /= n;
  // Rotating and drawing pump once a strip each: take those pumps out.
  const double stripPumps =
      p.pumps * saver.stripCount / (2 * saver.stripCount + 1);
  p.rotate = p.rotate / n - stripPumps;
  p.clear /= n;
  p.strips = p.strips / n - stripPumps;
  p.present /= n;
  return p;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Body>
double MillisecondsOf(Body body) {
  const auto start = Clock::now();
  body();
  return Milliseconds(Clock::now() - start);
}

// The floor's parts, timed once each time they are asked for.
struct Floor {
  double clear, strips, present, server;
  double Total() const { return clear + strips + present + server; }
};

Floor TimeFloor() {
  const std::size_t width = std::size_t(saver.canvasWidth);
  const std::size_t height = std::size_t(saver.canvasHeight);
  static std::vector<std::uint32_t> a, b, image;
  a.resize(width * height, 1);
  b.resize(width * height, 2);
  // The strips cover about the cycle image's area of the canvas: read
  // from the image, written into canvas rows.
  const std::size_t imageWidth = std::size_t(saver.cycleWidth);
  const std::size_t imageHeight = std::size_t(saver.cycleHeight);
  image.resize(imageWidth * imageHeight, 3);
  Floor f{};
  f.clear = MillisecondsOf([&] {
    std::memset(a.data(), 0, a.size() * 4);
    asm volatile("" ::"r"(a.data()) : "memory");
  });
  f.strips = MillisecondsOf([&] {
    for (std::size_t y = 0; y < imageHeight && y < height; ++y) {
      std::memcpy(&a[y * width], &image[y * imageWidth],
                  std::min(imageWidth, width) * 4);
    }
    asm volatile("" ::"r"(a.data()) : "memory");
  });
  f.present = MillisecondsOf([&] {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    asm volatile("" ::"r"(b.data()) : "memory");
  });
  f.server =
      bench::ServerCopyMilliseconds(saver.canvasWidth, saver.canvasHeight);
  return f;
}

struct Revolution {
  double wall, cpu;
  int frames;
  double FramesPerSecond() const { return frames * 1000.0 / wall; }
  double FrameMilliseconds() const { return wall / frames; }
};

// Results of one thread count and one motion.
struct Bucket {
  std::vector<Revolution> revolutions;
  std::vector<Floor> floors;
  int strips = 0;
  Phases phases{};
};

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  const int width = argc > 2 ? std::atoi(argv[1]) : 1920;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1080;
  const double speed = argc > 3 ? std::atof(argv[3]) : 1;
  const int many =
      argc > 4 ? std::max(1, std::atoi(argv[4])) : bench::DrawingThreads();
  bench::PrepareScreen(width, height);

  saver.maxScale = 0.9f;
  saver.minScale = 0.9f;
  saver.angleStep = float(speed * 3.141593 / 180);
  saver.depthFactor = 0.1f;
  frmScreen::Load();
  frmScreen::Show();
  const auto loaded = Clock::now();
  std::printf(
      "screen %dx%d, scale 0.9, depth 0.1, speed %g: load (snapshot, canvas) %.1f ms\n",
      saver.desktopRect.right, saver.desktopRect.bottom, speed,
      Milliseconds(loaded - start));

  std::vector<int> threadCounts = {1};
  if (many != 1) threadCounts.push_back(many);
  const std::size_t wanted = 3;  // revolutions per thread count and motion
  // buckets[t][0] rows (tumble), [t][1] columns (spin)
  std::vector<std::vector<Bucket>> buckets(threadCounts.size(),
                                           std::vector<Bucket>(2));
  double firstFrame = 0;
  for (int cycle = 0, turn = 0; cycle < 64; ++cycle) {
    // The thread counts take turns; a count whose buckets are full is skipped.
    std::size_t t = std::size_t(turn) % threadCounts.size();
    auto full = [&](std::size_t i) {
      return buckets[i][0].revolutions.size() >= wanted &&
             buckets[i][1].revolutions.size() >= wanted;
    };
    bool allFull = true;
    for (std::size_t i = 0; i < threadCounts.size(); ++i)
      allFull = allFull && full(i);
    if (allFull) break;
    while (full(t)) t = (t + 1) % threadCounts.size();
    ++turn;
    bench::UseDrawingThreads(threadCounts[t]);

    NewCycle();
    AllocateStrips();
    const auto ready = Clock::now();
    const double cpuStart = CpuMilliseconds();
    StartMotion();
    const Revolution r{Milliseconds(Clock::now() - ready),
                       CpuMilliseconds() - cpuStart, FramesPerRevolution()};
    if (cycle == 0) {
      firstFrame = Milliseconds(ready - start) + r.FrameMilliseconds();
      // Before the floor's own buffers exist: the saver's memory alone.
      bench::PrintPeakMemory();
    }
    Bucket& bucket = buckets[t][Rows() ? 0 : 1];
    if (bucket.revolutions.empty()) bucket.phases = TimePhases();
    if (bucket.revolutions.size() < wanted) {
      bucket.revolutions.push_back(r);
      bucket.floors.push_back(TimeFloor());
      bucket.strips = saver.stripCount;
    }
    ReleaseCycle();
  }

  std::printf("\n%-8s %-7s %7s %7s %9s %9s | %6s %6s %7s %6s %6s | %6s\n",
              "threads", "motion", "strips", "frames/s", "frame ms", "CPU ms",
              "clear", "strips", "present", "server", "floor", "ratio");
  struct Result {
    double fps[2], ratio[2];
  };
  std::vector<Result> results(threadCounts.size());
  for (std::size_t t = 0; t < threadCounts.size(); ++t) {
    for (int m : {1, 0}) {
      const Bucket& b = buckets[t][std::size_t(m)];
      std::vector<double> fps, frame, cpu, clear, strips, present, server,
          floor, ratio;
      for (std::size_t i = 0; i < b.revolutions.size(); ++i) {
        const Revolution& r = b.revolutions[i];
        const Floor& f = b.floors[i];
        fps.push_back(r.FramesPerSecond());
        frame.push_back(r.FrameMilliseconds());
        cpu.push_back(r.cpu / r.frames);
        clear.push_back(f.clear);
        strips.push_back(f.strips);
        present.push_back(f.present);
        server.push_back(f.server);
        floor.push_back(f.Total());
        ratio.push_back(r.FrameMilliseconds() / f.Total());
      }
      results[t].fps[m] = Median(fps);
      results[t].ratio[m] = Median(ratio);
      std::printf(
          "%-8d %-7s %7d %8.1f %9.2f %9.2f | %6.2f %6.2f %7.2f %6.2f %6.2f | %6.2f\n",
          threadCounts[t], m ? "spin" : "tumble", b.strips, Median(fps),
          Median(frame), Median(cpu), Median(clear), Median(strips),
          Median(present), Median(server), Median(floor), Median(ratio));
    }
  }
  std::printf(
      "(medians of %zu revolutions each; floor parts in ms, timed after each)\n",
      wanted);
  std::printf(
      "\nCPU per frame by phase (ms): rotate, clear, strips, present, pumps\n");
  for (std::size_t t = 0; t < threadCounts.size(); ++t) {
    for (int m : {1, 0}) {
      const Phases& p = buckets[t][std::size_t(m)].phases;
      std::printf("%-8d %-7s %6.2f %6.2f %6.2f %6.2f %6.2f\n", threadCounts[t],
                  m ? "spin" : "tumble", p.rotate, p.clear, p.strips, p.present,
                  p.pumps);
    }
  }
  std::printf("start of main to the first presented frame: %.1f ms\n",
              firstFrame);
  auto line = [&](const char* tag, std::size_t t) {
    std::printf(
        "%s size=%dx%d threads=%d spin_fps=%.1f tumble_fps=%.1f spin_ratio=%.2f "
        "tumble_ratio=%.2f\n",
        tag, saver.desktopRect.right, saver.desktopRect.bottom, threadCounts[t],
        results[t].fps[1], results[t].fps[0], results[t].ratio[1],
        results[t].ratio[0]);
  };
  if (threadCounts.size() > 1) line("result", 0);
  line("summary", threadCounts.size() - 1);
  std::fflush(stdout);
  return 0;
}
