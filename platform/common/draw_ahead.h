// Whether a paced window's next frame is drawn before the last has shown
// (X11 Present; see paced_presenter.h).
//
// A frame drawn only once the last has shown must reach the display within
// what the report of that showing leaves of the refresh. A virtual display
// (Xvfb) counts refreshes by rounding its clock to the nearest, so a frame
// that comes more than half a refresh after the last one's goes a refresh
// later than asked; a real one takes it until the refresh itself. Half a
// refresh is the rule here, on both: a frame sent later than that, or one
// that would have been had it been drawn only after the last had shown
// (the report's time plus its drawing), is at risk, and so is one drawn
// after the last had shown that showed later than it could. Three at risk
// in sixteen start drawing ahead; it stops after kCalmFrames in a row with
// none, so that it is left only where it has not been needed for a while,
// not by trying without and missing refreshes to find out. (A frame drawn
// ahead is drawn before the refresh it could make is known: only its
// timing counts.)
//
// Kept apart from the clock, as ticks in and an answer out, so that a test
// can run it on a clock of its own.
#pragma once

#include <cstdint>

namespace platform::common {

class DrawAhead {
 public:
  static constexpr int kCalmFrames = 600;

  // Whether the frame sent at `sent`, whose drawing took `drawing`, is at
  // risk: the frame before showed at the refresh at `shown` and was
  // reported at `reported`, on a display whose refresh is `period` (0:
  // not known yet, and nothing is at risk).
  static bool AtRisk(std::int64_t sent, std::int64_t drawing,
                     std::int64_t shown, std::int64_t reported,
                     std::int64_t period) {
    if (period <= 0) return false;
    const std::int64_t unaided = reported + drawing;
    return 2 * ((sent > unaided ? sent : unaided) - shown) > period;
  }

  // A frame has shown; whether it came later than it could (`late`) and
  // whether it was at risk by its timing.
  void Shown(bool late, bool atRisk) {
    if (ahead_) {
      calm_ = atRisk ? 0 : calm_ + 1;
      if (calm_ >= kCalmFrames) {
        ahead_ = false;
        recent_ = 0;
      }
      return;
    }
    recent_ = ((recent_ << 1) | (late || atRisk ? 1u : 0u)) & 0xFFFFu;
    if (__builtin_popcount(recent_) >= 3) {
      ahead_ = true;
      calm_ = 0;
    }
  }

  bool Ahead() const { return ahead_; }

 private:
  bool ahead_ = false;
  unsigned recent_ = 0;  // of the last sixteen frames, those at risk
  int calm_ = 0;         // frames in a row not at risk, while ahead
};

}  // namespace platform::common
