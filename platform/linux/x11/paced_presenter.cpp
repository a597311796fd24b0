// Frames at the display's pace (see paced_presenter.h).
#include "platform/linux/x11/paced_presenter.h"
#include "platform/common/steady_clock.h"

#include <X11/extensions/Xpresent.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace linux_x11 {
namespace {

using platform::common::SteadyMicroseconds;

// A frame whose completion has not come by then is taken as shown, so that
// a server that never says (a window gone, an event lost) stops nothing.
constexpr std::int64_t kLongestWaitMicroseconds = 250'000;

Bool IsPresentEvent(Display*, XEvent* event, XPointer) {
  return event->type == GenericEvent &&
         event->xcookie.extension == PresentOpcode();
}

}  // namespace

std::uint32_t PacedPresenter::NextFirstSerial() {
  static std::uint32_t first = 1;
  return first += 1u << 24;
}

PacedPresenter::~PacedPresenter() {
  Display* display = ConnectionIfOpen();
  if (!display) return;
  for (Slot& slot : slots_)
    if (slot.ours && slot.pixmap) XFreePixmap(display, slot.pixmap);
  if (region_) XFixesDestroyRegion(display, region_);
  if (gc_) XFreeGC(display, gc_);
}

void PacedPresenter::Attach(Window window, Visual* visual, int depth) {
  Display* display = Connection();
  window_ = window;
  if (visual)
    for (Presenter& presenter : presenters_) presenter.UseVisual(visual, depth);
  depth_ = visual ? depth : DefaultDepth(display, ScreenNumber());
  gc_ = XCreateGC(display, window, 0, nullptr);
  present_ = PresentInUse();
  if (present_) {
    XPresentSelectInput(display, window,
                        PresentCompleteNotifyMask | PresentIdleNotifyMask);
    region_ = XFixesCreateRegion(display, nullptr, 0);
    pacing_ = platform::common::FramePacing(
        interval_, platform::common::FramePacing::Display::Schedules);
  } else {
    pacing_ = platform::common::FramePacing(interval_);
  }
  XFlush(display);
}

soft::Surface& PacedPresenter::SurfaceFor(int width, int height,
                                          bool* replaced) {
  width_ = width;
  height_ = height;
  lent_ = true;
  if (!present_) {
    soft::Surface& surface = presenters_[0].SurfaceFor(width, height);
    *replaced = presenters_[0].TakeReplaced();
    return surface;
  }
  // A held frame goes first: until then its surface is not done with.
  if (held_) {
    Display* display = Connection();
    const std::int64_t deadline =
        presentedAt_ + interval_ + kLongestWaitMicroseconds;
    while (held_) {
      XEvent event;
      if (XCheckIfEvent(display, &event, IsPresentEvent, nullptr)) {
        HandleEvent(event);
        continue;
      }
      const std::int64_t left = deadline - SteadyMicroseconds();
      if (left <= 0) break;
      pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
      poll(&descriptor, 1, int(std::min<std::int64_t>(left / 1000 + 1, 50)));
    }
    if (held_) {
      awaiting_ = false;
      SendHeld();
    }
  }
  // The surface of the last frame sent, once the server is done with it;
  // the other while that frame is on its way.
  const int next = sent_ < 0 ? drawn_ : awaiting_ ? 1 - sent_ : sent_;
  WaitForPixmap(shared_[next].pixmap);
  Presenter& presenter = presenters_[next];
  soft::Surface& surface = presenter.SurfaceFor(width, height);
  const bool fresh = presenter.TakeReplaced();
  const soft::Box whole{0, 0, width, height};
  *replaced = fresh;
  const bool sameSize = presenters_[drawn_].surface().width == width &&
                        presenters_[drawn_].surface().height == height;
  if (next != drawn_ && sameSize) {
    // Brought up to the other when it settles (BringUp); a new surface
    // lacks all of it.
    if (fresh) stale_[next] = whole;
  } else if (next != drawn_ || fresh) {
    // The frames went on at another size: this one starts black, and
    // differs from the other everywhere.
    if (!fresh) {
      std::fill(surface.data(), surface.data() + whole.right * whole.bottom,
                0u);
      presenter.Invalidate();
    }
    *replaced = true;
    stale_[next] = soft::Box{};
    stale_[1 - next] = whole;
  }
  drawn_ = next;
  // The refresh this frame could make if it were sent now; it is late
  // where drawing it, or the server, takes it past that.
  lentAt_ = SteadyMicroseconds();
  aimedFor_ = pacing_.TargetRefresh(lentAt_);
  return surface;
}

void PacedPresenter::Present(const soft::Box& changed) {
  const std::int64_t now = SteadyMicroseconds();
  lent_ = false;
  repaint_ = false;  // the frame goes whole (Invalidate)
  if (!present_) {
    presenters_[0].Put(window_, gc_, presenters_[0].Prepare(changed));
    pacing_.Presented(now);
    return;
  }
  drawing_ = now - lentAt_;
  BringUp(drawn_);
  // The window shows the last frame; what the frames presented from the
  // other surface since this one's last changed may differ here too.
  const soft::Box area =
      presenters_[drawn_].Prepare(soft::Union(changed, shownSince_[drawn_]));
  shownSince_[drawn_] = soft::Box{};
  shownSince_[1 - drawn_] = soft::Union(shownSince_[1 - drawn_], changed);
  stale_[1 - drawn_] = soft::Union(
      stale_[1 - drawn_], soft::Union(changed, tracking_[drawn_].covered));
  if (awaiting_) {
    held_ = true;
    heldArea_ = area;
    return;
  }
  Send(area, now);
}

void PacedPresenter::BringUp(int index) {
  if (index != drawn_ || stale_[index].Empty()) return;
  soft::Surface& lent = presenters_[index].surface();
  const soft::Surface& other = presenters_[1 - index].surface();
  const soft::Box stale = stale_[index];
  stale_[index] = soft::Box{};
  if (other.width != lent.width || other.height != lent.height) return;
  // What the frames on the other changed, outside what this frame has set.
  soft::Box parts[4];
  const int count = soft::Subtract(stale, tracking_[index].covered, parts);
  soft::DeviceTracking& tracking = tracking_[index];
  for (int i = 0; i < count; ++i) {
    soft::CopyBox(other, lent, parts[i]);
    tracking.ink = soft::Union(
        tracking.ink, soft::Intersect(parts[i], tracking_[1 - index].ink));
  }
}

void PacedPresenter::Invalidate() {
  for (Presenter& presenter : presenters_) presenter.Invalidate();
  if (held_) heldArea_ = soft::Box{0, 0, width_, height_};
}

void PacedPresenter::Repair(const soft::Box& box) {
  for (Presenter& presenter : presenters_) presenter.Repair(box);
  if (!held_ || box.Empty()) return;
  // The held surface shows the frame everywhere already.
  heldArea_ = soft::Union(
      heldArea_, soft::Intersect(box, soft::Box{0, 0, width_, height_}));
}

void PacedPresenter::SendHeld() {
  held_ = false;
  Send(heldArea_, SteadyMicroseconds());
}

void PacedPresenter::Send(const soft::Box& area, std::int64_t now) {
  Display* display = Connection();
  const std::int64_t target = pacing_.TargetRefresh(now);
  sentAtRisk_ = shownAt_ > 0 && platform::common::DrawAhead::AtRisk(
                                    now, drawing_, shownAt_, reportedAt_,
                                    pacing_.RefreshTicks());
  ++serial_;
  if (area.Empty()) {
    // Nothing to show, but the pace goes on: the display says when the
    // refresh has come.
    XPresentNotifyMSC(display, window_, serial_, std::uint64_t(target), 0, 0);
  } else {
    Presenter& presenter = presenters_[drawn_];
    Slot* slot = nullptr;
    if (const Pixmap shared = presenter.SharedPixmap(window_)) {
      if (shared_[drawn_].pixmap != shared) shared_[drawn_] = Slot{shared};
      slot = &shared_[drawn_];
    } else {
      slot = &slots_[IdleSlot(width_, height_)];
      presenter.Put(slot->pixmap, gc_, area);
    }
    XRectangle rectangle{short(area.left), short(area.top),
                         static_cast<unsigned short>(area.right - area.left),
                         static_cast<unsigned short>(area.bottom - area.top)};
    XFixesSetRegion(display, region_, &rectangle, 1);
    // Copied, so that only the region changes on the window; never flipped.
    XPresentPixmap(display, window_, slot->pixmap, serial_, 0, region_, 0, 0, 0,
                   0, 0, PresentOptionCopy, std::uint64_t(target), 0, 0,
                   nullptr, 0);
    slot->busy = true;
  }
  awaiting_ = true;
  presentedAt_ = now;
  sent_ = drawn_;
  pacing_.Presented(now);
  // The next frame may be drawn on the other surface now; it is held if
  // this one has not shown by then.
  pacing_.DisplayReady();
  XFlush(display);
}

bool PacedPresenter::HandleEvent(XEvent& event) {
  if (!present_ || !IsPresentEvent(nullptr, &event, nullptr)) return false;
  Display* display = Connection();
  if (!XGetEventData(display, &event.xcookie)) return true;
  bool shown = false;
  switch (event.xcookie.evtype) {
    case PresentCompleteNotify: {
      const auto* complete =
          static_cast<const XPresentCompleteNotifyEvent*>(event.xcookie.data);
      const std::uint32_t serial = complete->serial_number;
      // Serials grow by one a frame, and wrap.
      if (complete->window != window_ || std::int32_t(serial - first_) < 0 ||
          std::int32_t(serial_ - serial) < 0)
        break;  // not a frame of ours
      if (complete->kind == PresentCompleteKindPixmap) {
        const auto after = std::int32_t(serial - completed_);
        if (after < 0) {
          ShownOutOfTurn();
        } else {
          completed_ = serial;
        }
      }
      if (awaiting_ && serial == serial_) {
        awaiting_ = false;
        shown = true;
        // The server's clock is ours where it runs on this machine.
        const std::int64_t now = SteadyMicroseconds();
        const auto ust = std::int64_t(complete->ust);
        const bool sameClock = ust > now - 1'000'000 && ust <= now + 1'000;
        shownAt_ = sameClock ? ust : now;
        reportedAt_ = now;
        pacing_.Shown(std::int64_t(complete->msc), shownAt_);
        const bool late =
            aimedFor_ > 0 && std::int64_t(complete->msc) > aimedFor_;
        if (pacing_.RefreshTicks() > 0) ahead_.Shown(late, sentAtRisk_);
      }
      break;
    }
    case PresentIdleNotify: {
      const auto* idle =
          static_cast<const XPresentIdleNotifyEvent*>(event.xcookie.data);
      for (Slot& slot : shared_)
        if (slot.pixmap == idle->pixmap) slot.busy = false;
      for (Slot& slot : slots_)
        if (slot.pixmap == idle->pixmap) slot.busy = false;
      break;
    }
    default: break;
  }
  XFreeEventData(display, &event.xcookie);
  if (shown && held_) SendHeld();
  return true;
}

void PacedPresenter::ShownOutOfTurn() {
  // A held frame, and the next drawn, go whole; until one does, the last
  // frame is to be sent again (RepaintIfIdle).
  Invalidate();
  repaint_ = !held_;
}

void PacedPresenter::RepaintIfIdle(std::int64_t now) {
  if (!repaint_ || lent_ || held_ || awaiting_ || sent_ < 0) return;
  repaint_ = false;
  const soft::Surface& last = presenters_[drawn_].surface();
  Send(presenters_[drawn_].Prepare(soft::Box{0, 0, last.width, last.height}),
       now);
}

bool PacedPresenter::Due(std::int64_t now) {
  if (awaiting_ && now - presentedAt_ > interval_ + kLongestWaitMicroseconds) {
    awaiting_ = false;
    pacing_.DisplayReady();
    if (held_) SendHeld();
  }
  RepaintIfIdle(now);
  if (awaiting_ && !ahead_.Ahead()) return false;
  return !held_ && pacing_.Due(now);
}

std::int64_t PacedPresenter::WaitMicroseconds(std::int64_t now) {
  if (!present_) return pacing_.TicksToSlot(now);
  if (held_ || (awaiting_ && !ahead_.Ahead()))
    return std::max<std::int64_t>(
        0, presentedAt_ + interval_ + kLongestWaitMicroseconds - now);
  return pacing_.TicksToSlot(now);
}

void PacedPresenter::WaitForPixmap(Pixmap pixmap) {
  Slot* slot = nullptr;
  for (Slot& candidate : shared_)
    if (candidate.pixmap == pixmap && pixmap) slot = &candidate;
  for (Slot& candidate : slots_)
    if (candidate.pixmap == pixmap && pixmap) slot = &candidate;
  if (!slot || !slot->busy) return;
  Display* display = Connection();
  const std::int64_t deadline =
      SteadyMicroseconds() + interval_ + kLongestWaitMicroseconds;
  // Only Present's events are taken here; the rest stay queued for the
  // pump.
  while (slot->busy) {
    XEvent event;
    if (XCheckIfEvent(display, &event, IsPresentEvent, nullptr)) {
      HandleEvent(event);
      continue;
    }
    const std::int64_t left = deadline - SteadyMicroseconds();
    if (left <= 0) {
      // Taken as let go. Should the server still copy from it at a
      // refresh to come, it copies some of the frame drawn on it now, and
      // later frames from the other surface need not cover that part: the
      // frame drawn on it goes whole.
      slot->busy = false;
      Invalidate();
      break;
    }
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, int(std::min<std::int64_t>(left / 1000 + 1, 50)));
  }
}

int PacedPresenter::IdleSlot(int width, int height) {
  Display* display = Connection();
  if (width != slotWidth_ || height != slotHeight_) {
    for (Slot& slot : slots_) {
      if (slot.ours && slot.pixmap) XFreePixmap(display, slot.pixmap);
      slot = Slot{};
    }
    slotWidth_ = width;
    slotHeight_ = height;
  }
  int chosen = slots_[0].busy && slots_[1].busy ? 0 : slots_[0].busy ? 1 : 0;
  WaitForPixmap(slots_[chosen].pixmap);
  Slot& slot = slots_[chosen];
  if (!slot.ours || !slot.pixmap) {
    slot = Slot{XCreatePixmap(display, window_, unsigned(width),
                              unsigned(height), unsigned(depth_)),
                true, false};
  }
  return chosen;
}

}  // namespace linux_x11
