#include "platform/common/frame_pacing.h"

namespace platform::common {

void FramePacing::Presented(std::int64_t now) {
  if (display_ != Display::Free) ready_ = false;
  next_ = started_ ? next_ + interval_ : now + interval_;
  started_ = true;
  // A frame that came late starts the count afresh.
  if (next_ < now) next_ = now;
}

bool FramePacing::Due(std::int64_t now) const {
  return ready_ && TicksToSlot(now) == 0;
}

// A frame at the refresh after the one that lets the interval pass may be
// drawn this much early, by the clock, without showing sooner: the refresh
// is still a period away.
constexpr std::int64_t kEarlyTicks = 500;

std::int64_t FramePacing::TicksToSlot(std::int64_t now) const {
  // A scheduling display keeps the interval itself (TargetRefresh), once
  // its refresh period is known; until then the clock keeps it, from the
  // last frame's slot and from its showing.
  if (display_ == Display::Schedules && period_ > 0) return 0;
  std::int64_t due = started_ ? next_ : now;
  if (display_ == Display::Schedules && shown_ && interval_ > 0) {
    const std::int64_t early =
        interval_ / 32 < kEarlyTicks ? interval_ / 32 : kEarlyTicks;
    if (shownTime_ + interval_ - early > due)
      due = shownTime_ + interval_ - early;
  }
  return now >= due ? 0 : due - now;
}

void FramePacing::Shown(std::int64_t refresh, std::int64_t time) {
  ready_ = true;
  if (!shown_) {
    spanRefresh_ = refresh;
    spanTime_ = time;
  } else if (refresh > shownRefresh_ && time > shownTime_) {
    // A display whose rate has changed (another mode, or one that is off
    // and counts by a timer) is learned afresh: a step of a few refreshes
    // that is far off the period learned. So is one that stopped a while:
    // of the two reports around the stop, one may be far off its time, so
    // neither is learned from.
    const std::int64_t steps = refresh - shownRefresh_;
    const std::int64_t sample = (time - shownTime_) / steps;
    if (period_ > 0 && steps >= 4 &&
        (2 * sample < period_ || sample > 2 * period_)) {
      period_ = 0;
      spanRefresh_ = refresh;
      spanTime_ = time;
      lastSample_ = 0;
    } else {
      const std::int64_t span = refresh - spanRefresh_;
      if (span > 0 && time > spanTime_) {
        const std::int64_t estimate = (time - spanTime_) / span;
        // Reports that agree, as a real display's do (and a virtual one's
        // at rest), teach the period from three refreshes: the last two
        // steps within a 64th of the span's.
        auto near = [estimate](std::int64_t value) {
          return 64 *
                     (value > estimate ? value - estimate : estimate - value) <=
                 estimate;
        };
        const bool agree =
            span >= 3 && lastSample_ > 0 && near(sample) && near(lastSample_);
        if (span >= kLearningRefreshes || agree) period_ = estimate;
      }
      lastSample_ = sample;
    }
  }
  shown_ = true;
  shownRefresh_ = refresh;
  shownTime_ = time;
}

std::int64_t FramePacing::TargetRefresh(std::int64_t now) const {
  if (!shown_) return 0;
  std::int64_t refreshes = 1;
  if (period_ > 0 && interval_ > period_) {
    const std::int64_t early = period_ / 32;
    refreshes = (interval_ - early + period_ - 1) / period_;
  }
  std::int64_t target = shownRefresh_ + refreshes;
  // Drawing took past refreshes: the first that is still to come.
  if (period_ > 0 && now > shownTime_) {
    const std::int64_t passed = (now - shownTime_) / period_;
    if (shownRefresh_ + passed + 1 > target)
      target = shownRefresh_ + passed + 1;
  }
  return target;
}

}  // namespace platform::common
