#include "saver/cycle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/platform.h"
#include "saver/frame_loop.h"
#include "saver/numbers.h"
#include "saver/saver_state.h"
#include "saver/scaled_span.h"

namespace {

// A settings file edited by hand can give a scale of 0 or below, whose
// extent would be negative. Every cycle keeps at least one strip, so the
// frame loop still pumps messages and input still ends the saver.
std::int32_t CycleExtent(std::int32_t span, float scale) {
  return std::max(ScaledSpan(span, scale).extent, std::int32_t{1});
}

// r times the room left on the canvas, rounded: 0 to the difference.
std::int32_t RandomPosition(std::int32_t canvasExtent,
                            std::int32_t cycleExtent) {
  const double room = double(std::int64_t(canvasExtent) - cycleExtent);
  return numbers::ToInt32(platform::Rnd() * room);
}

std::int32_t HalfExtent(std::int32_t extent) {
  return extent - extent / 2 - 1;  // extent is at least 1
}

// The strips across an extent run from +halfExtent down to halfExtent -
// (extent - 1), and LayOutStrips stores each in the 16 bits of a
// StripPoint: beyond that the first strip's store is the fatal error.
bool StripsFitSixteenBits(std::int32_t extent) {
  const std::int64_t first = HalfExtent(extent);
  const std::int64_t last = first - (std::int64_t(extent) - 1);
  return first <= std::numeric_limits<std::int16_t>::max() &&
         last >= std::numeric_limits<std::int16_t>::min();
}

// The strips across one extent: strip i at halfExtent - (i - 1), so strip
// 1 carries the bottom row (rightmost column) and the last strip the top.
void LayOutStrips(std::int32_t extent, std::int16_t StripPoint::*axis) {
  saver.stripCount = extent;
  saver.halfExtent = HalfExtent(extent);
  for (std::int32_t i = 1; i <= saver.stripCount; ++i) {
    StripPoint strip{0, 0, 0};
    strip.*axis = numbers::ToInt16(std::int64_t(saver.halfExtent) - (i - 1));
    saver.baseStrips[i] = strip;
  }
}

}  // namespace

void NewCycle() {
  const double r = platform::Rnd();
  saver.cycleScale =
      numbers::ToSingle(r * (double(saver.maxScale) - double(saver.minScale)) +
                        double(saver.minScale));
  const platform::Rect& desktop = saver.desktopRect;
  saver.cycleWidth =
      CycleExtent(numbers::ToInt32(std::int64_t(desktop.right) - desktop.left),
                  saver.cycleScale);
  saver.cycleHeight =
      CycleExtent(numbers::ToInt32(std::int64_t(desktop.bottom) - desktop.top),
                  saver.cycleScale);
  // Strips that fit neither extent end the cycle fatally whichever motion
  // StartMotion draws. End it now, before the image and the strip arrays
  // are made: for such a scale they would take gigabytes, and a minute.
  if (!StripsFitSixteenBits(saver.cycleWidth) &&
      !StripsFitSixteenBits(saver.cycleHeight)) {
    platform::FatalError();
  }

  platform::Hdc displayDC =
      platform::CreateDCA("DISPLAY", "", "", &saver.deviceMode);
  saver.cycleBitmap = platform::CreateCompatibleBitmap(
      displayDC, saver.cycleWidth, saver.cycleHeight);
  saver.cycleDC = platform::CreateCompatibleDC(displayDC);
  saver.cyclePrevious =
      platform::SelectObject(saver.cycleDC, saver.cycleBitmap);
  platform::StretchBlt(saver.cycleDC, 0, 0, saver.cycleWidth, saver.cycleHeight,
                       saver.snapshotDC, 0, 0, saver.snapshotWidth,
                       saver.snapshotHeight, platform::kSrcCopy);
  platform::DeleteDC(displayDC);

  saver.cycleLeft = RandomPosition(saver.canvasWidth, saver.cycleWidth);
  saver.cycleTop = RandomPosition(saver.canvasHeight, saver.cycleHeight);
}

void AllocateStrips() {
  const std::int32_t n = std::max(saver.cycleWidth, saver.cycleHeight);
  saver.baseStrips.assign(std::size_t(n) + 1, StripPoint{0, 0, 0});
  saver.rotatedStrips.assign(std::size_t(n) + 1, StripPoint{0, 0, 0});
}

void StartMotion() {
  // Rnd never gives 1, so the integer part of r * 4 is 0 to 3.
  saver.motion = static_cast<Motion>(int(std::floor(platform::Rnd() * 4)));
  const bool rows = saver.motion == Motion::TumbleForward ||
                    saver.motion == Motion::TumbleBackward;
  if (rows) {
    LayOutStrips(saver.cycleHeight, &StripPoint::y);
    TumbleRows();
  } else {
    LayOutStrips(saver.cycleWidth, &StripPoint::x);
    SpinColumns();
  }
}

void ReleaseCycle() {
  platform::SelectObject(saver.cycleDC, saver.cyclePrevious);
  platform::DeleteObject(saver.cycleBitmap);
  platform::DeleteDC(saver.cycleDC);
}
