// Timings of the software surfaces for the saver's heaviest calls at
// 1920 x 1080: the snapshot shrink, a frame's clear, 1000 stretched rows of
// a 1025-pixel cycle image, 1000 stretched columns, the present. Not a
// test; run by hand: soft_bench [repeats].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/soft/soft_fixture.h"

namespace {

using platform::kSrcCopy;
using soft_test::Picture;

double MedianMilliseconds(int repeats, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    auto end = std::chrono::steady_clock::now();
    times.push_back(
        std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  soft_test::Screen screen(1920, 1080, 0x00336699);
  Picture snapshot(1729, 973);
  Picture canvas(1921, 1081);
  Picture cycle(1025, 769);
  Picture window(1920, 1080);
  soft::StretchBlt(cycle.dc, 0, 0, 1025, 769, screen.dc, 0, 0, 1920, 1080,
                   kSrcCopy);

  const double shrink = MedianMilliseconds(repeats, [&] {
    soft::StretchBlt(snapshot.dc, 0, 0, 1729, 973, screen.dc, 0, 0, 1920, 1080,
                     kSrcCopy);
  });
  const double clear = MedianMilliseconds(repeats, [&] {
    platform::Hgdiobj previous = soft::SelectObject(
        canvas.dc, soft::GetStockObject(platform::kBlackBrush));
    soft::Rectangle(canvas.dc, 0, 0, 1921, 1081);
    soft::SelectObject(canvas.dc, previous);
  });
  // Lengths as a tumble at depth 0.5 gives them: 769 rows would do; 1000
  // calls are the brief's yardstick, the rows repeating.
  const double rows = MedianMilliseconds(repeats, [&] {
    for (int i = 0; i < 1000; ++i) {
      const int row = i % 769;
      const int length = 1025 + (row - 384) * 2 / 3;
      soft::StretchBlt(canvas.dc, 448 + (1025 - length) / 2, 156 + row, length,
                       1, cycle.dc, 0, row, 1025, 1, kSrcCopy);
    }
  });
  const double columns = MedianMilliseconds(repeats, [&] {
    for (int i = 0; i < 1000; ++i) {
      const int column = i % 1025;
      const int length = 769 + (column - 512) / 2;
      soft::StretchBlt(canvas.dc, 448 + column, 156 + (769 - length) / 2, 1,
                       length, cycle.dc, column, 0, 1, 769, kSrcCopy);
    }
  });
  const double present = MedianMilliseconds(repeats, [&] {
    soft::BitBlt(window.dc, 0, 0, 1921, 1081, canvas.dc, 0, 0, kSrcCopy);
  });

  std::printf("soft_bench, median of %d runs (ms):\n", repeats);
  std::printf("  snapshot 1920x1080 -> 1729x973 StretchBlt   %8.3f\n", shrink);
  std::printf("  full clear 1921x1081 (Rectangle)            %8.3f\n", clear);
  std::printf("  1000 row StretchBlts of 1025 px             %8.3f\n", rows);
  std::printf("  1000 column StretchBlts of 769 px           %8.3f\n", columns);
  std::printf("  present 1921x1081 BitBlt                    %8.3f\n", present);
  return 0;
}
