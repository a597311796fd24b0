// The number of drawing threads a frame takes, from its work: the pixels
// its copies of single rows write, twice what its other copies write, and
// a quarter of what its fills write; one thread for every kWorkPerThread
// begun, never more than there are. A 1080p frame of the saver stays on
// one thread; a 4K spin's frame seen face on takes two, a 4K tumble's one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/soft/bands.h"

namespace {

using soft::detail::Command;
using soft::detail::DropHidden;
using soft::detail::kWorkPerThread;
using soft::detail::ThreadsForWork;
using soft::detail::WorkOf;

Command Fill(std::int64_t width, std::int64_t height) {
  Command command;
  command.kind = Command::Kind::Fill;
  command.box = soft::Box{0, 0, width, height};
  return command;
}

Command Copy(std::int64_t x, std::int64_t width, std::int64_t height,
             std::int64_t y = 0) {
  Command command;
  command.kind = Command::Kind::Copy;
  command.box = soft::Box{x, y, x + width, y + height};
  return command;
}

// A frame as the saver draws it, as it is drawn: the clear of the canvas,
// then one strip per column of a spin at 90 % of the screen; the clear
// leaves alone what the strips write.
std::vector<Command> SpinFrame(int width, int height) {
  std::vector<Command> commands{Fill(width + 1, height + 1)};
  const int columns = width * 9 / 10, rows = height * 9 / 10;
  for (int i = 0; i < columns; ++i) commands.push_back(Copy(i, 1, rows));
  DropHidden(commands, width + 1, height + 1);
  return commands;
}

// The same for a tumble: one strip per row.
std::vector<Command> TumbleFrame(int width, int height) {
  std::vector<Command> commands{Fill(width + 1, height + 1)};
  const int columns = width * 9 / 10, rows = height * 9 / 10;
  for (int i = 0; i < rows; ++i) commands.push_back(Copy(0, columns, 1, i));
  DropHidden(commands, width + 1, height + 1);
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

TEST(DrawingThreads,
     TheWorkIsWhatRowsWriteTwiceWhatOtherCopiesWriteAndAQuarterOfFills) {
  EXPECT_EQ(WorkOf({}), 0);
  EXPECT_EQ(WorkOf({Copy(0, 10, 1)}), 10) << "a row";
  EXPECT_EQ(WorkOf({Copy(0, 1, 20)}), 40) << "a column";
  EXPECT_EQ(WorkOf({Copy(0, 10, 20)}), 400) << "a block";
  EXPECT_EQ(WorkOf({Copy(0, 1, 1)}), 1) << "a pixel is a row";
  EXPECT_EQ(WorkOf({Fill(40, 10)}), 100);
  EXPECT_EQ(WorkOf({Fill(40, 10), Copy(5, 3, 7), Copy(9, 0, 7)}), 142)
      << "an empty box is no work";
  Command holed = Fill(40, 10);
  holed.hole = soft::Box{0, 0, 20, 10};
  EXPECT_EQ(WorkOf({holed}), 50) << "nor is a fill's hole";
  holed.hole = soft::Box{30, 0, 60, 10};
  EXPECT_EQ(WorkOf({holed}), 75) << "where it lies within the fill";
}

TEST(DrawingThreads, A1080pFrameStaysOnOneThreadAnd4KSpinsFaceOnTakeTwo) {
  for (const auto& frame :
       {SpinFrame(1920, 1080), TumbleFrame(1920, 1080), SpinFrame(1024, 768)})
    EXPECT_EQ(ThreadsForWork(WorkOf(frame), 4), 1);
  EXPECT_EQ(ThreadsForWork(WorkOf(SpinFrame(3840, 2160)), 4), 2);
  EXPECT_EQ(ThreadsForWork(WorkOf(TumbleFrame(3840, 2160)), 4), 1);
  // A picture of 95 % of a 4K desktop, made from it.
  EXPECT_EQ(ThreadsForWork(WorkOf({Copy(0, 3648, 2052)}), 4), 2);
}

}  // namespace
