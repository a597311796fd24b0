#include "platform/common/frame_pacing.h"

namespace platform::common {

void FramePacing::Presented(std::int64_t now) {
  next_ = started_ ? next_ + interval_ : now + interval_;
  started_ = true;
  // A frame that came late starts the count afresh.
  if (next_ < now) next_ = now;
  if (display_ == Display::Asks) ready_ = false;
}

bool FramePacing::Due(std::int64_t now) const {
  return ready_ && TicksToSlot(now) == 0;
}

std::int64_t FramePacing::TicksToSlot(std::int64_t now) const {
  return !started_ || now >= next_ ? 0 : next_ - now;
}

}  // namespace platform::common
