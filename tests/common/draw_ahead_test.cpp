// When a paced window's frames are drawn ahead: a frame is at risk where it
// reached the display, or would have had it been drawn only once the last
// had shown, more than half a refresh after the last one's refresh; three
// at risk in sixteen start drawing ahead, and a long run with none ends
// it, with no frames sent late to find out; a frame that showed late
// counts only where it was drawn after the last had shown.
#include "platform/common/draw_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::common::DrawAhead;

TEST(DrawAhead, AFrameIsAtRiskPastHalfARefreshAfterTheLastOnesRefresh) {
  constexpr std::int64_t kPeriod = 16'666, kShown = 100'000;
  struct Case {
    std::int64_t sent, drawing, reported;
    bool atRisk;
  } cases[] = {
      // Drawn after the report, sent at once: the report's time plus the
      // drawing is the sending time.
      {kShown + 6'000, 5'000, kShown + 1'000, false},
      {kShown + 8'333, 7'333, kShown + 1'000, false},  // half a refresh
      {kShown + 8'334, 7'334, kShown + 1'000, true},
      // Drawn ahead and sent at the report: at risk only if drawing after
      // the report would have taken it past half a refresh.
      {kShown + 4'500, 3'000, kShown + 4'500, false},
      {kShown + 4'500, 4'000, kShown + 4'500, true},
      // Drawn ahead, but done after the report: its own sending counts.
      {kShown + 9'000, 1'000, kShown + 2'000, true},
      // A report that came late puts even a quick frame at risk.
      {kShown + 9'000, 100, kShown + 9'000, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrawAhead::AtRisk(c.sent, c.drawing, kShown, c.reported, kPeriod),
              c.atRisk)
        << "sent " << c.sent - kShown << " drawing " << c.drawing;
  EXPECT_FALSE(DrawAhead::AtRisk(kShown + 50'000, 50'000, kShown, kShown, 0))
      << "nothing is at risk until the refresh period is known";
}

TEST(DrawAhead, ThreeAtRiskInSixteenStartIt) {
  DrawAhead ahead;
  // Two in any sixteen, over and over: not enough.
  for (int frame = 0; frame < 160; ++frame) {
    ahead.Shown(false, frame % 8 == 0);
    ASSERT_FALSE(ahead.Ahead()) << frame;
  }
  DrawAhead spread;
  spread.Shown(false, true);
  for (int frame = 0; frame < 16; ++frame) spread.Shown(false, false);
  spread.Shown(false, true);
  spread.Shown(false, true);
  EXPECT_FALSE(spread.Ahead()) << "the first fell out of the sixteen";
  spread.Shown(false, true);
  EXPECT_TRUE(spread.Ahead());
}

TEST(DrawAhead, AFrameThatShowedLateCountsOnlyWhereItWasNotDrawnAhead) {
  DrawAhead ahead;
  ahead.Shown(true, false);
  ahead.Shown(true, false);
  ASSERT_FALSE(ahead.Ahead());
  ahead.Shown(true, false);
  ASSERT_TRUE(ahead.Ahead()) << "three late in sixteen";
  // Drawn ahead, every frame shows a refresh after the one it was lent
  // for: that ends nothing and holds nothing.
  for (int frame = 0; frame < DrawAhead::kCalmFrames; ++frame)
    ahead.Shown(true, false);
  EXPECT_FALSE(ahead.Ahead());
}

TEST(DrawAhead, ItEndsOnlyAfterALongRunWithNoneAtRisk) {
  DrawAhead ahead;
  for (int frame = 0; frame < 3; ++frame) ahead.Shown(false, true);
  ASSERT_TRUE(ahead.Ahead());
  for (int round = 0; round < 3; ++round) {
    for (int frame = 0; frame < DrawAhead::kCalmFrames - 1; ++frame) {
      ahead.Shown(false, false);
      ASSERT_TRUE(ahead.Ahead()) << round << " " << frame;
    }
    ahead.Shown(false, true);  // one at risk: the run starts again
    ASSERT_TRUE(ahead.Ahead());
  }
  for (int frame = 0; frame < DrawAhead::kCalmFrames - 1; ++frame)
    ahead.Shown(false, false);
  ASSERT_TRUE(ahead.Ahead());
  ahead.Shown(false, false);
  EXPECT_FALSE(ahead.Ahead());
  // Afresh: the frames at risk before it ended count no more.
  ahead.Shown(false, true);
  ahead.Shown(false, true);
  EXPECT_FALSE(ahead.Ahead());
  ahead.Shown(false, true);
  EXPECT_TRUE(ahead.Ahead());
}

}  // namespace
