// The pacing of paced frames, on a clock the test moves: no frame sooner
// than the interval after the last one's slot, no burst after a late one,
// and where the display asks for frames, none before it has asked; where
// it schedules them at its refreshes, each frame for the first refresh the
// interval allows that is still to come, drawn once the last has shown.
#include "platform/common/frame_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// A display of 60 Hz as X Present reports it: refresh n at n x 16667 us.
constexpr std::int64_t kRefresh = 16'667;

// Shows frames at consecutive refreshes from refresh `first`.
void ShowFrom(FramePacing& pacing, std::int64_t first, int frames) {
  for (int i = 0; i < frames; ++i) {
    pacing.Presented((first + i) * kRefresh - 5'000);
    pacing.Shown(first + i, (first + i) * kRefresh);
  }
}

TEST(FramePacing, AScheduledFrameWaitsUntilTheLastHasShown) {
  FramePacing pacing(0, FramePacing::Display::Schedules);
  EXPECT_TRUE(pacing.Due(0));
  EXPECT_EQ(pacing.TargetRefresh(0), 0) << "nothing shown: at once";
  pacing.Presented(10);
  EXPECT_FALSE(pacing.Due(1'000'000)) << "however long it takes";
  pacing.Shown(40, 40 * kRefresh);
  EXPECT_TRUE(pacing.Due(40 * kRefresh));
  EXPECT_EQ(pacing.TargetRefresh(40 * kRefresh + 3'000), 41);
}

TEST(FramePacing, ScheduledFramesGoToTheRefreshesTheIntervalAllows) {
  struct Case {
    std::int64_t interval;
    std::int64_t refreshes;  // from one frame to the next
  };
  // clang-format off
  const Case cases[] = {
      {0,      1},
      {16'000, 1},
      {16'667, 1},  // the default delay on a 60 Hz display
      {16'680, 1},  // within a 32nd of a refresh
      {17'500, 2},
      {33'333, 2},  // 30 a second
      {50'000, 3},
      {1'000'000, 60},
  };
  // clang-format on
  constexpr int kFrames = FramePacing::kLearningRefreshes + 1;
  constexpr std::int64_t kLast = 100 + kFrames - 1;
  for (const Case& c : cases) {
    FramePacing pacing(c.interval, FramePacing::Display::Schedules);
    ShowFrom(pacing, 100, kFrames);
    EXPECT_EQ(pacing.RefreshTicks(), kRefresh);
    const std::int64_t now = kLast * kRefresh + 4'000;
    EXPECT_EQ(pacing.TargetRefresh(now), kLast + c.refreshes) << c.interval;
    EXPECT_TRUE(pacing.Due(now)) << "the display keeps the interval";
  }
}

TEST(FramePacing, UntilTheRefreshPeriodIsKnownTheClockKeepsTheInterval) {
  FramePacing pacing(33'333, FramePacing::Display::Schedules);
  pacing.Presented(0);
  EXPECT_FALSE(pacing.Due(33'332)) << "not shown yet";
  pacing.Shown(10, 2'000);
  // Counted from the showing, up to half a millisecond early.
  EXPECT_FALSE(pacing.Due(34'832)) << "shown, but the interval is not over";
  EXPECT_EQ(pacing.TicksToSlot(34'000), 833);
  EXPECT_TRUE(pacing.Due(34'833));
  EXPECT_EQ(pacing.TargetRefresh(34'833), 11) << "the period is not known";
  // Two frames a refresh apart teach no period: the second report may be
  // most of a refresh late.
  pacing.Presented(34'900);
  pacing.Shown(12, 2'000 + 2 * kRefresh);
  EXPECT_EQ(pacing.RefreshTicks(), 0);
  EXPECT_FALSE(pacing.Due(40'000));
}

// A virtual display (Xvfb) on a busy machine: a frame shows a refresh
// after the one it could have made, now and then, and its report comes when
// a timer fires, up to most of a refresh late, with the refresh rounded
// from that time, so that early reports spanning a refresh or two may make
// the period look twice as long. Frames paced through it still never come
// a refresh sooner than the interval.
TEST(FramePacing, AJitteryDisplayNeverBringsAFrameSooner) {
  for (std::int64_t interval :
       {std::int64_t(16'667), std::int64_t(33'333), std::int64_t(50'000)}) {
    const std::int64_t least = (interval + kRefresh - 600) / kRefresh;
    std::uint32_t random = 12345;
    int steps = 0, onTime = 0;
    // Many short runs: the first frames, before the period is learned, are
    // where a frame came sooner.
    for (int run = 0; run < 200; ++run) {
      FramePacing pacing(interval, FramePacing::Display::Schedules);
      std::int64_t now = (1'000 + run) * kRefresh + 37 * run, reported = -1;
      for (int frame = 0; frame < 40; ++frame) {
        now += pacing.TicksToSlot(now);
        ASSERT_TRUE(pacing.Due(now)) << frame;
        now += 3'000;  // drawing
        const std::int64_t target = pacing.TargetRefresh(now);
        pacing.Presented(now);
        random = random * 1'103'515'245u + 12'345u;
        const std::int64_t busy = (random >> 24) % 3 == 0;
        const std::int64_t next = now / kRefresh + 1 + busy;
        const std::int64_t shown = target > next ? target : next;
        const std::int64_t late = (random >> 8) % 14'000;
        now = shown * kRefresh + late;
        const std::int64_t msc = (now + kRefresh / 2) / kRefresh;
        if (reported >= 0) {
          ASSERT_GE(msc - reported, least)
              << interval << " run " << run << " frame " << frame;
          ++steps;
          onTime += msc - reported == least;
        }
        reported = msc;
        pacing.Shown(msc, now);
      }
    }
    // Not slower than the display makes it: a third of the frames come a
    // refresh late, and as many are reported a refresh late.
    EXPECT_GE(onTime, steps / 3) << interval;
  }
}

TEST(FramePacing, ReportsThatAgreeTeachThePeriodInThreeRefreshes) {
  FramePacing pacing(0, FramePacing::Display::Schedules);
  ShowFrom(pacing, 7, 3);
  EXPECT_EQ(pacing.RefreshTicks(), 0) << "two refreshes";
  ShowFrom(pacing, 10, 1);
  EXPECT_EQ(pacing.RefreshTicks(), kRefresh);
  // Reports a few milliseconds apart from their refreshes, as a busy
  // virtual display's: learned over the whole span only.
  FramePacing jittery(0, FramePacing::Display::Schedules);
  std::int64_t refresh = 7;
  for (; refresh < 7 + FramePacing::kLearningRefreshes; ++refresh) {
    jittery.Shown(refresh, refresh * kRefresh + (refresh % 2) * 3'000);
    ASSERT_EQ(jittery.RefreshTicks(), 0) << "refresh " << refresh;
  }
  jittery.Shown(refresh, refresh * kRefresh);
  // The first report's 3 ms over sixteen refreshes.
  EXPECT_NEAR(jittery.RefreshTicks(), kRefresh, 3'000 / 16 + 1);
}

TEST(FramePacing, ALateScheduledFrameGoesToTheFirstRefreshToCome) {
  FramePacing pacing(0, FramePacing::Display::Schedules);
  ShowFrom(pacing, 7, 4);  // the last at 10
  EXPECT_EQ(pacing.RefreshTicks(), kRefresh);
  // Drawn for two and a half refreshes: 11 and 12 have passed.
  EXPECT_EQ(pacing.TargetRefresh(10 * kRefresh + 2 * kRefresh + 8'000), 13);
  // Until the period is known, the next refresh.
  FramePacing fresh(0, FramePacing::Display::Schedules);
  fresh.Shown(5, 5 * kRefresh);
  EXPECT_EQ(fresh.RefreshTicks(), 0);
  EXPECT_EQ(fresh.TargetRefresh(9 * kRefresh), 6);
}

TEST(FramePacing, TheRefreshPeriodIsLearnedAndALateReportMovesItLittle) {
  FramePacing pacing(0, FramePacing::Display::Schedules);
  ShowFrom(pacing, 1, 20);
  EXPECT_EQ(pacing.RefreshTicks(), kRefresh);
  // One report 4 ms late, then on time again.
  pacing.Shown(21, 21 * kRefresh + 4'000);
  EXPECT_LT(pacing.RefreshTicks(), kRefresh + 600);
  pacing.Shown(23, 23 * kRefresh);
  EXPECT_LT(pacing.RefreshTicks(), kRefresh + 600);
  EXPECT_GT(pacing.RefreshTicks(), kRefresh - 600);
  // A refresh reported twice, or a clock that steps back, teaches nothing.
  const std::int64_t period = pacing.RefreshTicks();
  pacing.Shown(23, 23 * kRefresh + 100);
  pacing.Shown(24, 20 * kRefresh);
  EXPECT_EQ(pacing.RefreshTicks(), period);
}

// A server stopped for a second (a stopped process, a machine that
// hangs): the frame queued before it reports its refresh a second late, at
// the time of the report rather than of its refresh, and the next one a
// second's refreshes later at its own time. Either report, taken with the
// other, gives a period far off the display's. Frames are never aimed
// past the first refresh to come because of it, and the period is learned
// again from the reports after the stop.
TEST(FramePacing, AServerThatStoppedIsFollowedAgainAtOnce) {
  for (std::int64_t learned : {std::int64_t(20), std::int64_t(600)}) {
    FramePacing pacing(0, FramePacing::Display::Schedules);
    ShowFrom(pacing, 1, int(learned));
    ASSERT_EQ(pacing.RefreshTicks(), kRefresh);
    const std::int64_t stalled = learned + 1;
    struct Report {
      std::int64_t refresh, time;
    };
    std::vector<Report> reports = {{stalled, stalled * kRefresh + 1'000'000}};
    for (std::int64_t refresh = stalled + 61; refresh < stalled + 70; ++refresh)
      reports.push_back({refresh, refresh * kRefresh});
    for (const Report& report : reports) {
      pacing.Presented(report.time - 5'000);
      pacing.Shown(report.refresh, report.time);
      const std::int64_t now = report.time + 2'000;
      const std::int64_t toCome = now / kRefresh + 1;
      EXPECT_LE(pacing.TargetRefresh(now), toCome)
          << "after refresh " << report.refresh << ", learned over " << learned
          << "; period " << pacing.RefreshTicks();
    }
    EXPECT_EQ(pacing.RefreshTicks(), kRefresh) << learned;
  }
}

}  // namespace
