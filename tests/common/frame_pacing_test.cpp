// The pacing of paced frames, on a clock the test moves: no frame sooner
// than the interval after the last one's slot, no burst after a late one,
// and where the display asks for frames, none before it has asked.
#include "platform/common/frame_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::common::FramePacing;

TEST(FramePacing, TheFirstFrameIsDueAtOnce) {
  for (auto display : {FramePacing::Display::Free, FramePacing::Display::Asks})
    for (std::int64_t now :
         {std::int64_t(0), std::int64_t(-7), std::int64_t(1) << 50})
      EXPECT_TRUE(FramePacing(16'667, display).Due(now)) << now;
}

TEST(FramePacing, FramesComeAtTheIntervalFromSlotToSlot) {
  FramePacing pacing(100);
  pacing.Presented(1'000);  // the slots: 1100, 1200, ...
  EXPECT_FALSE(pacing.Due(1'099));
  EXPECT_EQ(pacing.TicksToSlot(1'040), 60);
  EXPECT_TRUE(pacing.Due(1'100));
  // Drawing took 30 ticks: the next slot still counts from the last slot,
  // not from the end of the drawing.
  pacing.Presented(1'130);
  EXPECT_FALSE(pacing.Due(1'199));
  EXPECT_TRUE(pacing.Due(1'200));
  EXPECT_EQ(pacing.TicksToSlot(1'250), 0);
}

TEST(FramePacing, ALateFrameIsNotMadeUpForWithABurst) {
  FramePacing pacing(100);
  pacing.Presented(1'000);
  pacing.Presented(1'550);  // four slots missed: the next frame at once,
  EXPECT_TRUE(pacing.Due(1'550));
  pacing.Presented(1'560);  // and the slots count from there
  EXPECT_FALSE(pacing.Due(1'649));
  EXPECT_TRUE(pacing.Due(1'650));
}

TEST(FramePacing, WithoutAnIntervalEveryFrameIsDue) {
  for (std::int64_t interval : {std::int64_t(0), std::int64_t(-5)}) {
    FramePacing pacing(interval);
    pacing.Presented(10);
    EXPECT_TRUE(pacing.Due(10)) << interval;
    EXPECT_EQ(pacing.TicksToSlot(10), 0);
  }
}

TEST(FramePacing, ADisplayThatAsksHoldsTheFrameUntilItHasAsked) {
  FramePacing pacing(0, FramePacing::Display::Asks);
  pacing.Presented(0);
  EXPECT_FALSE(pacing.Due(1'000'000)) << "however long it takes";
  pacing.DisplayReady();
  EXPECT_TRUE(pacing.Due(1'000'000));
  pacing.Presented(1'000'001);
  EXPECT_FALSE(pacing.Due(1'000'002));
}

TEST(FramePacing, BothRulesHoldTogether) {
  FramePacing pacing(100, FramePacing::Display::Asks);
  pacing.Presented(0);
  pacing.DisplayReady();  // the display is quicker than the interval
  EXPECT_FALSE(pacing.Due(50));
  EXPECT_TRUE(pacing.Due(100));
  pacing.Presented(100);
  EXPECT_FALSE(pacing.Due(300)) << "the interval is over, the display not";
  pacing.DisplayReady();
  EXPECT_TRUE(pacing.Due(300));
}

TEST(FramePacing, AFreeDisplayIgnoresWhatItIsTold) {
  FramePacing pacing(100);
  pacing.Presented(0);
  pacing.DisplayReady();
  EXPECT_FALSE(pacing.Due(99));
  EXPECT_TRUE(pacing.Due(100));
}

}  // namespace
