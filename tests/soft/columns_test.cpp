// Column copies drawn together, row by row (a ColumnRun, as a spin's
// strips are drawn band after band), must leave the pixels that DrawPlan
// leaves drawing them one after the other: shrinking and enlarging
// columns, unstretched ones (copied as they stand), columns on the same x
// (the later one stays), walks cut by either surface's edges (the clipped
// runs at their ends), and bands of several sizes whose walks go on from
// the band before.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/soft/stretch.h"
#include "tests/soft/soft_fixture.h"

namespace {

using soft::detail::ColumnCopy;
using soft::detail::ColumnRun;
using soft::detail::DrawPlan;
using soft::detail::DrawsAsColumn;
using soft::detail::PlanStretch;
using soft::detail::StretchPlan;

struct Columns {
  std::vector<StretchPlan> plans;
  int cut = 0;  // reaching past an edge of either surface
};

// Random column copies from `source` into a destination of this size; only
// those a ColumnRun takes (the others are drawn apart by the bands).
Columns RandomColumns(std::mt19937& random, const soft::Surface& source,
                      int width, int height, int count) {
  auto number = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  Columns columns;
  while (int(columns.plans.size()) < count) {
    const int x = number(-2, width + 1);
    const int y = number(-height / 2, height);
    const int length = number(1, 2 * height);
    const int sourceY = number(-4, source.height / 2);
    const int sourceLength =
        number(0, 4) == 0 ? length : number(1, source.height + 4);
    const StretchPlan plan =
        PlanStretch(width, height, x, y, 1, length, source.width, source.height,
                    number(0, source.width - 1), sourceY, 1, sourceLength);
    if (!DrawsAsColumn(plan)) continue;
    columns.plans.push_back(plan);
    columns.cut += y < 0 || y + length > height || sourceY < 0 ||
                   sourceY + sourceLength > source.height;
  }
  return columns;
}

// Column copies as a spin's strips come: side by side, one column apart
// one way or the other, each length held for a few columns (the copies
// of one length share their walk), now and then the source's own length
// (face on), from source columns that follow one another either way or
// skip one, with now and then a step back
// over a column drawn already or a gap.
Columns SpinColumns(std::mt19937& random, const soft::Surface& source,
                    int width, int height, int count) {
  auto number = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  Columns columns;
  int x = number(-3, width + 2), dx = number(0, 1) ? 1 : -1;
  int sourceX = number(0, source.width - 1);
  const int sourceDx = number(0, 1) ? 1 : -1;
  int length = number(1, 2 * height), held = 0;
  while (int(columns.plans.size()) < count) {
    if (held-- <= 0) {
      const int kind = number(0, 5);
      length = kind == 0   ? number(1, 2 * height)
               : kind == 1 ? source.height
                           : std::max(1, length + number(-3, 3));
      held = number(0, 12);
    }
    const int y = (height - length) / 2 + number(0, 8) / 8;
    const StretchPlan plan =
        PlanStretch(width, height, x, y, 1, length, source.width, source.height,
                    sourceX, 0, 1, source.height);
    if (DrawsAsColumn(plan)) columns.plans.push_back(plan);
    columns.cut += y < 0 || y + length > height;
    const int turn = number(0, 30);
    x += turn == 0 ? -dx : turn == 1 ? 2 * dx : dx;
    if (x < -3) dx = 1;
    if (x > width + 2) dx = -1;
    // Mostly the next source column, as a spin seen nearly face on reads.
    sourceX = (sourceX + sourceDx * (number(0, 3) ? 1 : 2) + source.width) %
              source.width;
  }
  return columns;
}

TEST(Columns, DrawnRowByRowTheyLeaveThePixelsOfDrawingThemInTurn) {
  for (unsigned seed = 1; seed <= 80; ++seed) {
    std::mt19937 random(seed);
    const soft::Surface source =
        soft_test::RandomPixels(23, 37 + int(seed % 5) * 11, random);
    const int width = 29, height = 41 + int(seed % 3) * 17;
    // Odd seeds: copies anywhere; even ones: side by side, as in a spin.
    const Columns columns =
        seed % 2 ? RandomColumns(random, source, width, height, 60)
                 : SpinColumns(random, source, width, height, 90);
    const soft::Surface start = soft_test::RandomPixels(width, height, random);

    soft::Surface plain = start;
    for (const StretchPlan& plan : columns.plans)
      DrawPlan(plan, plain, source, 0, height, nullptr);

    std::vector<ColumnCopy> copies;
    for (const StretchPlan& plan : columns.plans)
      copies.push_back({&plan, &source});
    // Runs over all rows or from a later row on (a thread's share of the
    // bands), drawn in bands of several sizes.
    for (int runLo : {0, height / 3}) {
      for (int bandRows : {1, 3, 8, 13, height}) {
        soft::Surface banded = start;
        for (int y = 0; y < runLo; ++y)
          for (int x = 0; x < width; ++x)
            banded.pixels[std::size_t(y * width + x)] =
                plain.pixels[std::size_t(y * width + x)];
        ColumnRun run;
        run.Start(copies.data(), copies.size(), runLo, height);
        for (int lo = runLo; lo < height; lo += bandRows)
          run.Draw(banded, lo, lo + bandRows);
        EXPECT_EQ(banded.pixels, plain.pixels)
            << "seed " << seed << ", from row " << runLo << ", bands of "
            << bandRows << " rows";
      }
    }
  }
}

TEST(Columns, TheCasesReachShrinkingEnlargingAndClippedWalks) {
  std::mt19937 random(7);
  const soft::Surface source = soft_test::RandomPixels(23, 48, random);
  const Columns columns = RandomColumns(random, source, 29, 41, 200);
  int shrinking = 0, enlarging = 0, unstretched = 0, sameColumn = 0;
  for (std::size_t i = 0; i < columns.plans.size(); ++i) {
    if (columns.plans[i].kind == StretchPlan::Kind::Shift)
      ++unstretched;
    else
      (columns.plans[i].v.shrinking ? shrinking : enlarging) += 1;
    sameColumn +=
        i > 0 && columns.plans[i].box.left == columns.plans[i - 1].box.left;
  }
  EXPECT_GT(shrinking, 20);
  EXPECT_GT(enlarging, 20);
  EXPECT_GT(unstretched, 20);
  EXPECT_GT(columns.cut, 20);
  EXPECT_GT(sameColumn, 2);
}

TEST(Columns, TheSpinCasesShareWalksSideBySideBothWays) {
  std::mt19937 random(8);
  const soft::Surface source = soft_test::RandomPixels(23, 48, random);
  int rightward = 0, leftward = 0, shrinking = 0, enlarging = 0,
      unstretched = 0;
  for (int run = 0; run < 6; ++run) {
    const Columns columns = SpinColumns(random, source, 29, 41, 90);
    for (std::size_t i = 1; i < columns.plans.size(); ++i) {
      const StretchPlan& a = columns.plans[i - 1];
      const StretchPlan& b = columns.plans[i];
      const std::int64_t dx = b.box.left - a.box.left;
      if ((dx != 1 && dx != -1) || a.box.top != b.box.top ||
          a.box.bottom != b.box.bottom || a.kind != b.kind)
        continue;
      if (b.kind == StretchPlan::Kind::Shift) {
        ++unstretched;
      } else if (a.v.a == b.v.a && a.v.b == b.v.b) {
        (dx == 1 ? rightward : leftward) += 1;
        (b.v.shrinking ? shrinking : enlarging) += 1;
      }
    }
  }
  EXPECT_GT(rightward, 40);
  EXPECT_GT(leftward, 40);
  EXPECT_GT(shrinking, 40);
  EXPECT_GT(enlarging, 40);
  EXPECT_GT(unstretched, 20);
}

}  // namespace
