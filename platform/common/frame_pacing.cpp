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

std::int64_t FramePacing::TicksToSlot(std::int64_t now) const {
  // A scheduling display keeps the interval itself (TargetRefresh), once
  // its refresh period is known; until then the clock keeps it.
  if (display_ == Display::Schedules && period_ > 0) return 0;
  return !started_ || now >= next_ ? 0 : next_ - now;
}

void FramePacing::Shown(std::int64_t refresh, std::int64_t time) {
  ready_ = true;
  if (shown_ && refresh > shownRefresh_ && time > shownTime_) {
    const std::int64_t sample = (time - shownTime_) / (refresh - shownRefresh_);
    // Smoothed, so that a late event does not move it much.
    period_ = period_ == 0 ? sample : (7 * period_ + sample) / 8;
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
