// The pacing rule of the message pumps, on a clock the test moves:
// a pump looks at the queue only when the interval has passed since the end
// of the last one, or when a frame has been presented since.
#include "platform/common/pump_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::common::PumpPacing;

TEST(PumpPacing, TheIntervalIs250MicrosecondsRoundedUpToWholeTicks) {
  const struct {
    std::int64_t ticksPerSecond, ticks;
  } cases[] = {
      {10'000'000, 2500},        // Wine's and Windows 10's frequency
      {1'000'000, 250},          // microseconds
      {3'579'545, 895},          // the ACPI timer: 894.886 ticks
      {1'193'182, 299},          // the old interval timer: 298.2955
      {2'900'000'000, 725'000},  // a raw time-stamp counter
      {1'000, 1},                // a coarse clock: a quarter tick is one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PumpPacing(c.ticksPerSecond).IntervalTicks(), c.ticks)
        << c.ticksPerSecond << " ticks a second";
  }
}

TEST(PumpPacing, TheFirstPumpRunsWhateverTheClockSays) {
  for (std::int64_t now : {std::int64_t(0), std::int64_t(1), std::int64_t(-5),
                           std::int64_t(1) << 50}) {
    EXPECT_TRUE(PumpPacing(10'000'000).Due(now)) << now;
  }
}

TEST(PumpPacing, APumpRunsOnceTheIntervalHasPassedSinceTheLastOneEnded) {
  PumpPacing pacing(10'000'000);
  pacing.Pumped(1'000);
  // Asking, however often, neither runs a pump nor moves the reference.
  for (std::int64_t now = 1'000; now < 3'500; now += 7) {
    ASSERT_FALSE(pacing.Due(now)) << now;
  }
  EXPECT_FALSE(pacing.Due(3'499));
  EXPECT_TRUE(pacing.Due(3'500));
  EXPECT_TRUE(pacing.Due(1'000'000));

  // A pump that took long counts from its end, not from its start.
  pacing.Pumped(9'000);
  EXPECT_FALSE(pacing.Due(11'499));
  EXPECT_TRUE(pacing.Due(11'500));
}

TEST(PumpPacing, APresentedFrameMakesTheNextPumpRunAtOnce) {
  PumpPacing pacing(10'000'000);
  pacing.Pumped(1'000);
  pacing.FramePresented();
  EXPECT_TRUE(pacing.Due(1'001));
  EXPECT_TRUE(pacing.Due(1'000)) << "still due until a pump has run";
  // Once that pump has run, the interval holds again.
  pacing.Pumped(1'010);
  EXPECT_FALSE(pacing.Due(1'020));
  EXPECT_TRUE(pacing.Due(3'510));
}

TEST(PumpPacing, AClockThatGoesBackMakesAPumpDue) {
  PumpPacing pacing(10'000'000);
  pacing.Pumped(50'000);
  EXPECT_TRUE(pacing.Due(49'999));
}

TEST(PumpPacing, WithoutAClockEveryPumpRuns) {
  // QueryPerformanceFrequency reports 0 where there is no counter.
  PumpPacing pacing(0);
  pacing.Pumped(10);
  EXPECT_TRUE(pacing.Due(10));
}

}  // namespace
