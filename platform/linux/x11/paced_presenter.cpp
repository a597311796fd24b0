// Frames at the display's pace (see paced_presenter.h).
#include "platform/linux/x11/paced_presenter.h"
#include "platform/common/steady_clock.h"

#include <X11/extensions/Xpresent.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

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
  if (visual) presenter_.UseVisual(visual, depth);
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
  // The shared image is the pixmap the last frame went from.
  if (!slots_[0].ours) WaitForPixmap(slots_[0].pixmap);
  width_ = width;
  height_ = height;
  soft::Surface& surface = presenter_.SurfaceFor(width, height);
  *replaced = presenter_.TakeReplaced();
  return surface;
}

void PacedPresenter::Present(const soft::Box& changed) {
  const soft::Box area = presenter_.Prepare(changed);
  const std::int64_t now = SteadyMicroseconds();
  if (!present_) {
    presenter_.Put(window_, gc_, area);
    pacing_.Presented(now);
    return;
  }
  Display* display = Connection();
  const std::int64_t target = pacing_.TargetRefresh(now);
  ++serial_;
  if (area.Empty()) {
    // Nothing to show, but the pace goes on: the display says when the
    // refresh has come.
    XPresentNotifyMSC(display, window_, serial_, std::uint64_t(target), 0, 0);
  } else {
    Slot* slot = nullptr;
    if (const Pixmap shared = presenter_.SharedPixmap(window_)) {
      if (slots_[0].pixmap != shared || slots_[0].ours) {
        if (slots_[0].ours && slots_[0].pixmap)
          XFreePixmap(display, slots_[0].pixmap);
        slots_[0] = Slot{shared, false, false};
      }
      slot = &slots_[0];
    } else {
      slot = &slots_[IdleSlot(width_, height_)];
      presenter_.Put(slot->pixmap, gc_, area);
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
  pacing_.Presented(now);
  XFlush(display);
}

bool PacedPresenter::HandleEvent(XEvent& event) {
  if (!present_ || !IsPresentEvent(nullptr, &event, nullptr)) return false;
  Display* display = Connection();
  if (!XGetEventData(display, &event.xcookie)) return true;
  switch (event.xcookie.evtype) {
    case PresentCompleteNotify: {
      const auto* complete =
          static_cast<const XPresentCompleteNotifyEvent*>(event.xcookie.data);
      if (complete->window == window_ && awaiting_ &&
          complete->serial_number == serial_) {
        awaiting_ = false;
        // The server's clock is ours where it runs on this machine.
        const std::int64_t now = SteadyMicroseconds();
        const auto ust = std::int64_t(complete->ust);
        const bool sameClock = ust > now - 1'000'000 && ust <= now + 1'000;
        pacing_.Shown(std::int64_t(complete->msc), sameClock ? ust : now);
      }
      break;
    }
    case PresentIdleNotify: {
      const auto* idle =
          static_cast<const XPresentIdleNotifyEvent*>(event.xcookie.data);
      for (Slot& slot : slots_)
        if (slot.pixmap == idle->pixmap) slot.busy = false;
      break;
    }
    default: break;
  }
  XFreeEventData(display, &event.xcookie);
  return true;
}

bool PacedPresenter::Due(std::int64_t now) {
  if (awaiting_ && now - presentedAt_ > interval_ + kLongestWaitMicroseconds) {
    awaiting_ = false;
    pacing_.DisplayReady();
  }
  return pacing_.Due(now);
}

std::int64_t PacedPresenter::WaitMicroseconds(std::int64_t now) {
  if (!present_) return pacing_.TicksToSlot(now);
  if (!awaiting_) return 0;
  return std::max<std::int64_t>(
      0, presentedAt_ + interval_ + kLongestWaitMicroseconds - now);
}

void PacedPresenter::WaitForPixmap(Pixmap pixmap) {
  Slot* slot = nullptr;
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
      slot->busy = false;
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
