// When a message pump really looks at the queue.
//
// The frame loop asks for a pump after every rotated strip and before every
// drawn one: thousands of times a frame. An empty PeekMessage is cheap on
// Windows but costs tens of microseconds under Wine (a round trip to its
// server), and a look into the X server's socket about 1.7 us, which made
// the pumps most of a frame. So a pump runs only when at least
// kPumpInterval has passed since the end of the last one; reading the clock
// costs about 0.1 us. Input then waits at most that interval plus the
// longest stretch of work between two asks (one strip, the clear, the
// present), a small part of a frame.
// The pump after a presented frame always runs, so input that comes during
// a cycle's last strips is not left waiting through the set-up of the next.
//
// The rule is kept apart from the clock, as ticks in and an answer out, so
// that a test can run it on a clock of its own.
#pragma once

#include <cstdint>

namespace platform::common {

constexpr std::int64_t kPumpIntervalMicroseconds = 250;

class PumpPacing {
 public:
  // `ticksPerSecond`: the frequency of the clock whose readings are passed.
  explicit PumpPacing(std::int64_t ticksPerSecond)
      : interval_(ticksPerSecond > 0
                      ? (ticksPerSecond * kPumpIntervalMicroseconds + 999'999) /
                            1'000'000
                      : 0) {}

  // The interval in ticks, rounded up so that it is never shorter.
  std::int64_t IntervalTicks() const { return interval_; }

  // Whether a pump asked for at `now` should look at the queue. Asking
  // changes nothing. A clock that seems to run backwards makes it due.
  bool Due(std::int64_t now) const {
    return due_ || now < last_ || now - last_ >= interval_;
  }

  // A pump has ended at `now`: the interval counts from here.
  void Pumped(std::int64_t now) {
    last_ = now;
    due_ = false;
  }

  // A frame went to the screen: the next pump runs whatever the clock says.
  void FramePresented() { due_ = true; }

 private:
  std::int64_t interval_;
  std::int64_t last_ = 0;
  bool due_ = true;  // nothing pumped yet
};

}  // namespace platform::common
