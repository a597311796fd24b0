// The number of drawing threads a frame takes, from its work: the pixels
// its copies write and a quarter of what its fills write, one thread for
// every kWorkPerThread begun, never more than there are. A 1080p frame of
// the saver stays on one thread; a 4K frame seen face on takes two.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/soft/bands.h"

namespace {

using soft::detail::Command;
using soft::detail::kWorkPerThread;
using soft::detail::ThreadsForWork;
using soft::detail::WorkOf;

Command Fill(std::int64_t width, std::int64_t height) {
  Command command;
  command.kind = Command::Kind::Fill;
  command.box = soft::Box{0, 0, width, height};
  return command;
}

Command Copy(std::int64_t x, std::int64_t width, std::int64_t height) {
  Command command;
  command.kind = Command::Kind::Copy;
  command.box = soft::Box{x, 0, x + width, height};
  return command;
}

// A frame as the saver draws it: the clear of the canvas, then one strip
// per column of a spin at 90 % of the screen.
std::vector<Command> SpinFrame(int width, int height) {
  std::vector<Command> commands{Fill(width + 1, height + 1)};
  const int columns = width * 9 / 10, rows = height * 9 / 10;
  for (int i = 0; i < columns; ++i) commands.push_back(Copy(i, 1, rows));
  return commands;
}

TEST(DrawingThreads, OneForEveryShareOfWorkBegunAndNeverMoreThanThereAre) {
  struct Case {
    std::int64_t work;
    int most, expected;
  };
  // clang-format off
  const Case cases[] = {
      {0,                      4, 1},
      {-5,                     4, 1},
      {1,                      4, 1},
      {kWorkPerThread,         4, 1},
      {kWorkPerThread + 1,     4, 2},
      {3 * kWorkPerThread,     4, 3},
      {3 * kWorkPerThread + 1, 4, 4},
      {100 * kWorkPerThread,   4, 4},
      {100 * kWorkPerThread,   1, 1},
      {100 * kWorkPerThread,   0, 1},
      {2 * kWorkPerThread,     8, 2},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(ThreadsForWork(c.work, c.most), c.expected)
        << "work " << c.work << ", at most " << c.most;
}

TEST(DrawingThreads, TheWorkIsWhatCopiesWriteAndAQuarterOfWhatFillsWrite) {
  EXPECT_EQ(WorkOf({}), 0);
  EXPECT_EQ(WorkOf({Copy(0, 10, 20)}), 200);
  EXPECT_EQ(WorkOf({Fill(40, 10)}), 100);
  EXPECT_EQ(WorkOf({Fill(40, 10), Copy(5, 3, 7), Copy(9, 0, 7)}), 121)
      << "an empty box is no work";
}

TEST(DrawingThreads, A1080pFrameStaysOnOneThreadAndA4KFrameFaceOnTakesTwo) {
  EXPECT_EQ(ThreadsForWork(WorkOf(SpinFrame(1920, 1080)), 4), 1);
  EXPECT_EQ(ThreadsForWork(WorkOf(SpinFrame(1024, 768)), 4), 1);
  EXPECT_EQ(ThreadsForWork(WorkOf(SpinFrame(3840, 2160)), 4), 2);
}

}  // namespace
