// Recorded commands reworked before they are drawn: a plan cut to a box
// draws inside it the pixels of the whole plan and nothing outside; a
// command moved on its destination draws the same pixels there; commands
// that a later one hides are left out, and only those; and a fill leaves
// alone the largest box that the commands after it write whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/soft/bands.h"
#include "platform/soft/stretch.h"
#include "tests/soft/soft_fixture.h"

namespace {

using soft::Box;
using soft::detail::Command;
using soft::detail::DrawCommand;
using soft::detail::DrawPlan;
using soft::detail::DropHidden;
using soft::detail::Moved;
using soft::detail::PlanStretch;
using soft::detail::StretchPlan;

// The right and bottom edges lie outside the box, so a box with right equal to left holds no
// pixel, and an empty intersection needs no case of its own where this is used.
bool Inside(const Box& box, int x, int y) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

// Any stretch, mirrored or not, reaching past either surface or not.
StretchPlan RandomPlan(std::mt19937& random, int width, int height,
                       const soft::Surface& source) {
  auto number = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  // Draws again until the plan has something to write: extents here may come out as zero, and a
  // position may lie wholly off the surface. Callers can therefore count on a box that is not
  // empty.
  for (;;) {
    // About a third of the widths, and of the heights below, are forced to 1, so that single
    // columns and rows, which a range of 81 values would seldom give, turn up often.
    const int w = number(0, 2) == 0 ? 1 : number(-40, 40);
    const int h = number(0, 2) == 0 ? 1 : number(-40, 40);
    const StretchPlan plan = PlanStretch(
        width, height, number(-10, width), number(-10, height), w, h,
        source.width, source.height, number(-5, source.width),
        number(-5, source.height), number(-30, 30), number(-30, 30));
    if (!plan.box.Empty()) return plan;
  }
}

// The whole plan serves as the reference: it and its cut are drawn over equal random backgrounds,
// so a pixel left out or written outside the box shows up as a difference.
TEST(Commands, APlanCutToABoxDrawsTheWholePlansPixelsThereAndNoOthers) {
  constexpr int kWidth = 37, kHeight = 31;
  int walks = 0, cutWalks = 0;
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    std::mt19937 random(seed);
    const soft::Surface source = soft_test::RandomPixels(23, 19, random);
    const soft::Surface start =
        soft_test::RandomPixels(kWidth, kHeight, random);
    const StretchPlan plan = RandomPlan(random, kWidth, kHeight, source);
    auto number = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    // The clip may hang over any edge or miss the surface: left -3 with width 1 covers only column
    // -3. Where it misses the plan too, the cut plan must leave the background as it was.
    const int left = number(-3, kWidth - 1), top = number(-3, kHeight - 1);
    const Box clip{left, top, left + number(1, kWidth),
                   top + number(1, kHeight)};

    soft::Surface whole = start;
    DrawPlan(plan, whole, source, 0, kHeight, nullptr);
    const StretchPlan cut = soft::detail::CutPlan(plan, clip);
    soft::Surface part = start;
    DrawPlan(cut, part, source, 0, kHeight, nullptr);

    const Box kept = soft::Intersect(plan.box, clip);
    // These edges are compared even where the intersection is empty, so CutPlan has to report the
    // same left and bottom as Intersect there too.
    EXPECT_EQ(cut.box.left, kept.left) << "seed " << seed;
    EXPECT_EQ(cut.box.bottom, kept.bottom) << "seed " << seed;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t expected =
            Inside(kept, x, y) ? whole.at(x, y) : start.at(x, y);
        ASSERT_EQ(part.at(x, y), expected)
            << "seed " << seed << ", pixel " << x << "," << y;
      }
    }
    if (plan.kind == StretchPlan::Kind::Walk) {
      ++walks;
      // Counts a walk only if the clip took something off at least one side and left something to
      // draw; an untouched or vanished plan says nothing about resuming a walk partway.
      cutWalks +=
          !kept.Empty() &&
          (kept.left != plan.box.left || kept.top != plan.box.top ||
           kept.right != plan.box.right || kept.bottom != plan.box.bottom);
    }
  }
  // Guards the test itself: if the random ranges change so that few walks are cut, the pixel
  // checks would still pass while proving little.
  EXPECT_GT(cutWalks, 100) << "of " << walks << " walks";
}

TEST(Commands, AMovedCommandDrawsTheSamePixelsAtItsNewPlace) {
  constexpr int kWidth = 29, kHeight = 23;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    const soft::Surface source = soft_test::RandomPixels(17, 13, random);
    Command copy;
    copy.kind = Command::Kind::Copy;
    copy.plan = RandomPlan(random, kWidth, kHeight, source);
    copy.box = copy.plan.box;
    // The command holds a pointer, so the source surface has to outlive every draw of it and of
    // its moved copy.
    copy.source = &source;
    Command fill;
    // Edges start from -5 to 14 and extents run from 2 to 21, so a fill may overhang the surface
    // or miss it: -5 to -3 lies wholly to the left.
    fill.left = int(random() % 20) - 5;
    fill.top = int(random() % 20) - 5;
    fill.right = fill.left + int(random() % 20) + 2;
    fill.bottom = fill.top + int(random() % 20) + 2;
    fill.pen = 0x123456;
    fill.brush = 0xABCDEF;
    // The fill keeps its full extent in left to bottom, while the box holds just the part on the
    // small surface.
    fill.box = soft::Intersect({fill.left, fill.top, fill.right, fill.bottom},
                               {0, 0, kWidth, kHeight});
    for (const Command& command : {copy, fill}) {
      if (command.box.Empty()) continue;
      // Drawn at its place on a small surface, and moved by (7, 5) onto a
      // larger one, cut to the part of that which holds the small one.
      soft::Surface here(kWidth, kHeight, 0x777777);
      DrawCommand(command, here, 0, kHeight, nullptr);
      // The larger surface leaves a margin around the clip: 7 columns left, 2 right, 5 rows above
      // and 3 below. A command that overhung the small surface would spill into it if the move did
      // not cut it.
      soft::Surface there(kWidth + 9, kHeight + 8, 0x777777);
      const Box clip{7, 5, 7 + kWidth, 5 + kHeight};
      const Command moved = Moved(command, 7, 5, clip);
      DrawCommand(moved, there, 0, there.height, nullptr);
      for (int y = 0; y < there.height; ++y) {
        for (int x = 0; x < there.width; ++x) {
          const std::uint32_t expected =
              Inside(clip, x, y) ? here.at(x - 7, y - 5) : 0x777777;
          ASSERT_EQ(there.at(x, y), expected)
              << "seed " << seed << ", "
              << (command.kind == Command::Kind::Copy ? "copy" : "fill")
              << ", pixel " << x << "," << y;
        }
      }
    }
  }
}

// Pen and brush are equal, so the brush alone identifies the command. The box is not cut to a
// surface; the cases below stay within the size they pass to DropHidden.
Command BoxOnly(std::int64_t left, std::int64_t top, std::int64_t right,
                std::int64_t bottom, std::uint32_t brush) {
  Command fill;
  fill.left = left;
  fill.top = top;
  fill.right = right;
  fill.bottom = bottom;
  fill.pen = fill.brush = brush;
  fill.box = {left, top, right, bottom};
  return fill;
}

TEST(Commands, OnlyCommandsThatALaterOneCoversAreLeftOut) {
  struct Case {
    const char* sentence;
    std::vector<Command> commands;
    // Each brush becomes one character, so the cases number their commands with single digits.
    std::string kept;  // the brushes of those kept, in order
  };
  // In the row case, command 2 covers columns 2 to 4 of row 4 and command 4 covers columns 1 to 7
  // of it, so 2 goes. Command 1 is larger than any later one and 3 is on another row, which leaves
  // "134".
  const Case cases[] = {
      {"a column under a longer later one on the same column goes",
       {BoxOnly(3, 2, 4, 6, 1), BoxOnly(3, 1, 4, 8, 2)},
       "2"},
      {"a column over a shorter later one stays",
       {BoxOnly(3, 1, 4, 8, 1), BoxOnly(3, 2, 4, 6, 2)},
       "12"},
      {"columns that overlap without one holding the other both stay",
       {BoxOnly(3, 1, 4, 5, 1), BoxOnly(3, 3, 4, 8, 2)},
       "12"},
      {"a column beside a later one stays",
       {BoxOnly(3, 1, 4, 5, 1), BoxOnly(4, 0, 5, 8, 2)},
       "12"},
      {"a row under a longer later row goes; the order of the rest holds",
       {BoxOnly(0, 0, 9, 9, 1), BoxOnly(2, 4, 5, 5, 2), BoxOnly(1, 3, 8, 4, 3),
        BoxOnly(1, 4, 8, 5, 4)},
       "134"},
      {"anything within a later fill goes, what reaches out of it stays",
       {BoxOnly(2, 2, 3, 5, 1), BoxOnly(1, 1, 6, 6, 2), BoxOnly(0, 2, 7, 3, 3),
        BoxOnly(1, 1, 6, 7, 4)},
       "34"},
      {"a later fill hides a column only where it holds all of it",
       {BoxOnly(2, 0, 3, 4, 1), BoxOnly(0, 1, 5, 9, 2)},
       "12"},
  };
  for (const Case& c : cases) {
    // DropHidden edits the list in place, so it works on a copy of the constant case.
    std::vector<Command> commands = c.commands;
    DropHidden(commands, 10, 10);
    std::string kept;
    for (const Command& command : commands) kept += char('0' + command.brush);
    EXPECT_EQ(kept, c.kept) << c.sentence;
  }
}

TEST(Commands, AFillLeavesAloneTheLargestBoxTheLaterOnesWriteWhole) {
  struct Case {
    const char* sentence;
    std::vector<Command> later;  // after a fill of (0, 0)-(10, 10)
    Box hole;
  };
  // Size means area. In the tumble, the first two rows share columns 2 to 7, 6 x 2 = 12 pixels,
  // and all three share columns 3 to 6, 4 x 3 = 12 as well; the expected hole settles that tie for
  // the wider box. In the spin, columns 3 to 5 share rows 2 to 7, 18 pixels, although the last
  // column runs past the fill.
  const Case cases[] = {
      {"nothing after it: no hole", {}, {}},
      {"rows narrowing downwards (a tumble): their common columns",
       {BoxOnly(1, 2, 9, 3, 1), BoxOnly(2, 3, 8, 4, 1), BoxOnly(3, 4, 7, 5, 1)},
       {2, 2, 8, 4}},
      {"a row of a single pixel does not narrow the box to it",
       {BoxOnly(1, 2, 9, 3, 1), BoxOnly(1, 3, 9, 4, 1), BoxOnly(4, 4, 5, 5, 1),
        BoxOnly(1, 5, 9, 6, 1)},
       {1, 2, 9, 4}},
      {"a missing row parts the runs; the larger one counts",
       {BoxOnly(0, 1, 4, 2, 1), BoxOnly(0, 3, 10, 4, 1),
        BoxOnly(0, 4, 10, 5, 1)},
       {0, 3, 10, 5}},
      {"columns side by side (a spin): their common rows",
       {BoxOnly(3, 1, 4, 9, 1), BoxOnly(4, 2, 5, 8, 1),
        BoxOnly(5, 0, 6, 12, 1)},
       {3, 2, 6, 8}},
      {"a larger box, cut to the fill",
       {BoxOnly(6, 6, 14, 14, 1), BoxOnly(2, 2, 3, 4, 1)},
       {6, 6, 10, 10}},
  };
  for (const Case& c : cases) {
    std::vector<Command> commands = {BoxOnly(0, 0, 10, 10, 0)};
    commands.insert(commands.end(), c.later.begin(), c.later.end());
    // The surface is larger than the fill, so a later box reaching to 14 is still on the surface
    // and the hole has to be cut to the fill's own edge at 10.
    DropHidden(commands, 16, 16);
    // No command in these cases is hidden by a later one. Stopping here on a wrong count keeps the
    // next line from taking another command's hole for the fill's.
    ASSERT_EQ(commands.size(), c.later.size() + 1) << c.sentence;
    const Box& hole = commands.front().hole;
    EXPECT_TRUE(hole == c.hole)
        << c.sentence << ": " << hole.left << "," << hole.top << "-"
        << hole.right << "," << hole.bottom;
  }
}

}  // namespace
