// Rows copied from rows of nearly their length (a tumble's strips, drawn
// in runs of consecutive source pixels) must leave the pixels of the
// reference copy: every pair of lengths within a third of each other up
// to a few hundred pixels, enlarging and shrinking, whole and cut by
// either surface's edges, and runs long and short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "platform/soft/stretch.h"
#include "tests/soft/soft_fixture.h"

namespace {

using soft::detail::Destination;
using soft::detail::DrawPlan;
using soft::detail::PlanStretch;
using soft::detail::StretchCopy;
using soft::detail::StretchPlan;

TEST(Rows, NearlyEqualLengthsLeaveThePixelsOfTheReferenceCopy) {
  std::mt19937 random(11);
  auto number = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  constexpr int kWidth = 420, kSourceWidth = 400;
  const soft::Surface source = soft_test::RandomPixels(kSourceWidth, 3, random);
  const soft::Surface start = soft_test::RandomPixels(kWidth, 3, random);
  int cases = 0, cut = 0;
  for (int sourceLength = 1; sourceLength <= 300; sourceLength += 1) {
    const int low = std::max(1, sourceLength * 2 / 3);
    const int high = sourceLength * 4 / 3 + 1;
    for (int length = low; length <= high; ++length) {
      // Mostly whole; now and then reaching past an edge of either one.
      const bool cutting = number(0, 7) == 0;
      const int x = cutting ? number(-length / 2, kWidth - length / 2)
                            : number(0, kWidth - length);
      const int sourceX =
          cutting ? number(-sourceLength / 2, kSourceWidth - sourceLength / 2)
                  : number(0, kSourceWidth - sourceLength);
      cut += cutting;
      const StretchPlan plan =
          PlanStretch(kWidth, 3, x, 1, length, 1, kSourceWidth, 3, sourceX, 1,
                      sourceLength, 1);
      soft::Surface expected = start, drawn = start;
      StretchCopy(expected, Destination::Color, x, 1, length, 1, source,
                  sourceX, 1, sourceLength, 1);
      DrawPlan(plan, drawn, source, 0, 3, nullptr);
      ASSERT_EQ(drawn.pixels, expected.pixels)
          << length << " pixels at " << x << " from " << sourceLength << " at "
          << sourceX;
      ++cases;
    }
  }
  EXPECT_GT(cases, 30000);
  EXPECT_GT(cut, 3000);
}

}  // namespace
