// When the next frame may be drawn, on the platforms that pace their
// frames (the Linux saver in a daemon's window, by --delay; on Wayland, by
// the compositor's frame callbacks). Windows draws free-running and never
// asks.
//
// Two rules, each optional: a frame comes no sooner than the interval after
// the slot of the one before (a late frame is not made up for with a burst
// of quick ones: the next frame may come at once, and the slots count from
// its time), and, where
// the display says when it can show the next frame, not before it has
// said so.
//
// Kept apart from the clock, as ticks in and answers out, so that a test
// can run it on a clock of its own.
#pragma once

#include <cstdint>

namespace platform::common {

class FramePacing {
 public:
  enum class Display { Free, Asks };

  // `intervalTicks`: the least time from one frame's slot to the next, on
  // the clock whose readings are passed (0: none).
  explicit FramePacing(std::int64_t intervalTicks,
                       Display display = Display::Free)
      : interval_(intervalTicks > 0 ? intervalTicks : 0), display_(display) {}

  // A frame was presented at `now`.
  void Presented(std::int64_t now);
  // The display asked for the next frame.
  void DisplayReady() { ready_ = true; }

  // Whether the next frame may be drawn at `now`. The first may at once.
  bool Due(std::int64_t now) const;
  // How long to wait from `now` until the interval's part of Due holds
  // (0 when it holds); the display's part comes when it comes.
  std::int64_t TicksToSlot(std::int64_t now) const;

 private:
  std::int64_t interval_;
  Display display_;
  bool started_ = false;
  std::int64_t next_ = 0;
  bool ready_ = true;  // nothing presented yet
};

}  // namespace platform::common
