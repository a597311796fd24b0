// When the next frame may be drawn, on the platforms that pace their
// frames (the Linux saver in a daemon's window, by --delay; on X11, by the
// refreshes of the Present extension; on Wayland, by the compositor's frame
// callbacks). Windows draws free-running and never asks.
//
// Two rules, each optional: a frame comes no sooner than the interval after
// the slot of the one before (a late frame is not made up for with a burst
// of quick ones: the next frame may come at once, and the slots count from
// its time), and, where
// the display says when it can show the next frame, not before it has
// said so.
//
// A display that schedules frames (X Present) counts its refreshes, takes
// each frame for a refresh of its choosing and says at which one it showed
// it. There the interval is kept in refreshes: each frame goes to the first
// refresh at least the interval after the last frame's (one that comes up
// to a 32nd of a refresh early counts, since displays run a little off
// their nominal rates and the interval is whole ticks: 16667 us is a
// 60 Hz display's every refresh), and never to one that has already
// passed; the next frame is due once the last has shown. The refresh
// period is learned from the frames shown over a span of refreshes long
// enough that a report's jitter (a virtual display reports a timer's
// firing, rounded to its refreshes) cannot make a frame come a refresh
// sooner, or sooner where the reports agree. Until then the clock keeps
// the interval, counted from the last frame's showing as well as from its
// slot.
//
// Kept apart from the clock, as ticks in and answers out, so that a test
// can run it on a clock of its own.
#pragma once

#include <cstdint>

namespace platform::common {

class FramePacing {
 public:
  enum class Display { Free, Asks, Schedules };

  // `intervalTicks`: the least time from one frame's slot to the next, on
  // the clock whose readings are passed (0: none).
  explicit FramePacing(std::int64_t intervalTicks,
                       Display display = Display::Free)
      : interval_(intervalTicks > 0 ? intervalTicks : 0), display_(display) {}

  // A frame was presented at `now`.
  void Presented(std::int64_t now);
  // The display asked for the next frame.
  void DisplayReady() { ready_ = true; }

  // Display::Schedules: the last frame showed at the display's refresh
  // `refresh`, at `time`; the next may be drawn.
  void Shown(std::int64_t refresh, std::int64_t time);
  // Display::Schedules: the refresh to ask for the frame presented at
  // `now`; 0 (at once) until a frame has shown.
  std::int64_t TargetRefresh(std::int64_t now) const;
  // The display's refresh period as learned from the frames shown; 0 until
  // they span kLearningRefreshes, or three refreshes whose reports agree.
  std::int64_t RefreshTicks() const { return period_; }

  // The span of refreshes the period is learned over: a report off by up to
  // a refresh moves it by a 16th at most.
  static constexpr std::int64_t kLearningRefreshes = 16;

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
  // Display::Schedules: the last frame shown, the frame the learning of the
  // period counts from, and the period.
  bool shown_ = false;
  std::int64_t shownRefresh_ = 0, shownTime_ = 0;
  std::int64_t spanRefresh_ = 0, spanTime_ = 0;
  std::int64_t lastSample_ = 0;  // the last step's time a refresh
  std::int64_t period_ = 0;
};

}  // namespace platform::common
