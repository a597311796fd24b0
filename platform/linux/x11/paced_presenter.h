// Frames on an X11 window at the display's pace, for both of the saver's
// windows (our own full-screen one and a host's): where the server offers
// Present, each frame is presented for the display's next refresh (for a
// later one where an interval asks it) and the next is drawn once the
// server says it has shown; elsewhere frames are put at once and come at
// most one an interval apart (frame_pacing.h keeps both rules).
//
// With Present, a frame goes from a pixmap over the shared image (MIT-SHM
// pixmaps), or, where the server makes none, from one of two pixmaps of
// ours that the frame is first put into; copied, never flipped, and only
// the part that changed, so that what the window keeps of earlier frames
// stays. A surface is not lent out again until the server is done with
// the pixmap it was presented from.
//
// Where frames would miss their refreshes otherwise (a large window;
// draw_ahead.h judges it), they are drawn one ahead: there are two surfaces
// (each with its shared image), and the next frame is drawn on one while the
// last is on its way to the display from the other. A frame drawn before the
// last has shown is held, and presented when the server says the last has
// shown, for the refresh the pacing gives then; so drawing has a whole refresh,
// not what the server's report of the last one leaves of it. Elsewhere (and
// until the refresh period is learned) the next frame waits until the last has
// shown and is drawn on the same surface, which costs no copy. A surface
// taken after the other is brought up to it where the frames since changed
// pixels that this frame does not set: nothing, where each frame copies the
// same box whole (the saver's own frames).
//
// Lacks: a window moved to another screen of the server after it was
// attached.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>

#include "platform/common/draw_ahead.h"
#include "platform/common/frame_pacing.h"
#include "platform/linux/x11/session.h"
#include "platform/soft/soft_gdi.h"

namespace linux_x11 {

class PacedPresenter {
 public:
  // `intervalMicroseconds`: the least time between frames (0: none); with
  // Present, kept in whole refreshes.
  explicit PacedPresenter(std::int64_t intervalMicroseconds)
      : interval_(intervalMicroseconds) {
    for (soft::DeviceTracking& tracking : tracking_) {
      tracking.settle = [](void* owner) {
        auto* frames = static_cast<PacedPresenter*>(owner);
        frames->BringUp(frames->drawn_);
      };
      tracking.owner = this;
    }
  }
  ~PacedPresenter();
  PacedPresenter(const PacedPresenter&) = delete;
  PacedPresenter& operator=(const PacedPresenter&) = delete;

  // The window the frames go to, of `visual` and `depth` (null and 0: the
  // screen's default); from here on its Present events come to this
  // client.
  void Attach(Window window, Visual* visual = nullptr, int depth = 0);
  bool UsesPresent() const { return present_; }

  // As Presenter::SurfaceFor, once the server has let go of the pixmap
  // that the last frame was presented from (waited for, boundedly).
  soft::Surface& SurfaceFor(int width, int height, bool* replaced);
  // Presents the frame drawn on that surface; `changed` bounds what
  // differs from the last.
  void Present(const soft::Box& changed);
  // The window lost its pixels, or those of `box`: the next frame sent
  // (a held one too) brings them back.
  void Invalidate();
  void Repair(const soft::Box& box);
  // What is known of the pixels of the surface last lent.
  soft::DeviceTracking* Tracking() { return &tracking_[drawn_]; }

  // Takes the Present events of this window; false for any other event.
  bool HandleEvent(XEvent& event);
  // Whether the next frame may be drawn at `now` (microseconds of the
  // steady clock); and how long, at most, to wait for input before asking
  // again.
  bool Due(std::int64_t now);
  std::int64_t WaitMicroseconds(std::int64_t now);
  // Whether a frame sent or held has not shown yet.
  bool Pending() const { return awaiting_ || held_; }

 private:
  // Waits (boundedly) until the server has let go of `pixmap`, taking
  // only Present's events.
  void WaitForPixmap(Pixmap pixmap);
  // A slot of our own pixmaps of this size that the server does not hold.
  int IdleSlot(int width, int height);
  // Sends the frame prepared on presenters_[drawn_] (`area` of it) for the
  // refresh the pacing gives at `now`.
  void Send(const soft::Box& area, std::int64_t now);
  // The held frame goes once the last has shown (or is taken as shown).
  void SendHeld();
  // A frame taken as shown, its completion overdue, showed after a frame
  // sent later (a server that stopped a while may run a queued present
  // after one that is due at once): the window holds its older pixels,
  // and the next frame, or the last again, goes whole.
  void ShownOutOfTurn();
  // Sends the last frame again, whole, where ShownOutOfTurn asked it and
  // nothing is on its way, held or being drawn.
  void RepaintIfIdle(std::int64_t now);
  static std::uint32_t NextFirstSerial();
  // Brings the pixels of surface `index` that the frames on the other
  // changed, and this frame has not set, up to the other's.
  void BringUp(int index);

  Presenter presenters_[2];
  soft::DeviceTracking tracking_[2];
  // What the frames presented from the other surface changed since each
  // surface was last presented.
  soft::Box shownSince_[2];
  int drawn_ = 0;  // the presenter whose surface was lent last
  int sent_ = -1;  // the presenter of the last frame sent
  // What the frames drawn on the other surface changed (or set) since each
  // surface was last brought up.
  soft::Box stale_[2];
  bool held_ = false;  // a frame drawn, waiting for the last to show
  soft::Box heldArea_;
  platform::common::DrawAhead ahead_;
  // The refresh the last frame lent could make; when it was lent, and how
  // long its drawing took; when the last frame shown showed and was
  // reported; whether the last frame sent was at risk (draw_ahead.h).
  std::int64_t aimedFor_ = 0;
  std::int64_t lentAt_ = 0, drawing_ = 0;
  std::int64_t shownAt_ = 0, reportedAt_ = 0;
  bool sentAtRisk_ = false;
  std::int64_t interval_;
  platform::common::FramePacing pacing_{0};
  Window window_ = 0;
  GC gc_ = nullptr;
  int depth_ = 0;
  int width_ = 0, height_ = 0;  // of the surface lent for the frame
  bool present_ = false;
  XserverRegion region_ = 0;
  // Each presenter numbers its frames from a serial of its own, so that
  // the completions of another's (an earlier window of the same id) are
  // not taken for its own.
  const std::uint32_t first_ = NextFirstSerial();
  std::uint32_t serial_ = first_ - 1;
  bool awaiting_ = false;              // the completion of serial_
  std::uint32_t completed_ = serial_;  // the latest whose completion came
  bool lent_ = false;     // a surface lent, its frame not presented yet
  bool repaint_ = false;  // the last frame to be sent whole once idle
  std::int64_t presentedAt_ = 0;
  // The pixmaps frames are presented from, and whether the server holds
  // each: the two shared images' (shared_[i] is presenters_[i]'s), or two
  // of ours.
  struct Slot {
    Pixmap pixmap = 0;
    bool ours = false;
    bool busy = false;
  };
  Slot shared_[2];
  Slot slots_[2];
  int slotWidth_ = 0, slotHeight_ = 0;
};

}  // namespace linux_x11
