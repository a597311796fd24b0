/*
 * Animates one turn of the cycle image, cut into strips one pixel thick. TumbleRows and
 * SpinColumns pass their axis and direction to Revolve, which for each angle turns baseStrips into
 * rotatedStrips, blackens the canvas, stretches the strips onto it and copies it to the window.
 * The steps share the saver record, so the cycle image and the strip layout for the same axis must
 * be ready beforehand. Pumping messages inside these loops means that an input handler can end the
 * process in the middle of a frame.
 */
#include "saver/frame_loop.h"

#include "platform/platform.h"
#include "saver/numbers.h"
#include "saver/rotate_point.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"

namespace {

// A strip's length: its base extent plus its depth times depthFactor.
std::int32_t StripLength(std::int32_t baseExtent, std::int16_t z) {
  // With a positive depthFactor, strips nearer the viewer come out longer: a base of 101, z = 50
  // and a factor of 0.5 give 126.
  return numbers::ToInt32(double(baseExtent) +
                          double(z) * double(saver.depthFactor));
}

// Where a strip of `length` starts so that it is centred on the image.
std::int32_t CentredStart(std::int32_t start, std::int32_t baseExtent,
                          std::int32_t length) {
  // Negative for a strip longer than the image, which then starts before it: start 10, base 101
  // and length 126 give -25, and 10 - 12.5 = -2.5 rounds to -2.
  const std::int32_t difference =
      numbers::ToInt32(std::int64_t(baseExtent) - length);
  return numbers::ToInt32(double(start) + double(difference) / 2);
}

std::int32_t Sum(std::int64_t a, std::int64_t b, std::int64_t c = 0) {
  // Added in 64 bits, so that the 32-bit coordinates passed in cannot overflow before the range
  // check.
  return numbers::ToInt32(a + b + c);
}

}  // namespace

void RotateStrips(StripAxis axis, float angle) {
  for (std::int32_t i = 1; i <= saver.stripCount; ++i) {
    const StripPoint& base = saver.baseStrips[i];
    const RotatedPoint p =
        axis == StripAxis::Rows
            ? RotatePoint(base.x, base.y, base.z, angle, 0, 0)
            : RotatePoint(base.x, base.y, base.z, 0, angle, 0);
    StripPoint& rotated = saver.rotatedStrips[i];
    rotated.x = numbers::ToInt16(p.x);
    rotated.y = numbers::ToInt16(p.y);
    rotated.z = numbers::ToInt16(p.z);
    platform::PumpMessages();
  }
}

void ClearCanvas() {
  platform::Hgdiobj brush = platform::GetStockObject(platform::kBlackBrush);
  platform::Hgdiobj previous = platform::SelectObject(saver.canvasDC, brush);
  platform::Rectangle(saver.canvasDC, 0, 0, saver.canvasWidth,
                      saver.canvasHeight);
  platform::SelectObject(saver.canvasDC, previous);
}

// Far to near: z changes monotonically along the strips, so comparing the
// two ends tells which end is farther.
void DrawStrips(StripAxis axis) {
  void (*draw)(std::int32_t) = axis == StripAxis::Rows ? DrawRow : DrawColumn;
  const std::int32_t last = saver.stripCount;
  // Equal ends, as at angle 0 where every depth is 0, take the other branch and draw from last to
  // first.
  if (saver.rotatedStrips[1].z < saver.rotatedStrips[last].z) {
    for (std::int32_t i = 1; i <= last; ++i) draw(i);
  } else {
    for (std::int32_t i = last; i >= 1; --i) draw(i);
  }
}

void Present() {
  platform::Hwnd window = frmScreen::window;
  platform::Hdc windowDC = platform::GetDC(window);
  platform::BitBlt(windowDC, saver.canvasLeft, saver.canvasTop,
                   saver.canvasWidth, saver.canvasHeight, saver.canvasDC, 0, 0,
                   platform::kSrcCopy);
  platform::ReleaseDC(window, windowDC);
}

namespace {

void Revolve(StripAxis axis, bool forward) {
  const float fullTurn = FullTurn();
  // The end angle is included, but the steps need not land on it. With an angleStep of 1, a
  // forward turn shows 0 to 6 and stops at 7, past 6.283186; a backward one runs from 6.283186
  // down to 0.283186.
  const float start = forward ? 0.0f : fullTurn;
  const float end = forward ? fullTurn : 0.0f;
  const float step =
      forward ? saver.angleStep : numbers::ToSingle(-1.0 * saver.angleStep);
  // A step of zero, or the negative zero that -1 x 0 gives, is not below
  // zero: such a loop runs while angle <= end.
  for (float angle = start; step < 0 ? angle >= end : angle <= end;
       angle = numbers::ToSingle(double(angle) + double(step))) {
    RotateStrips(axis, angle);
    ClearCanvas();
    DrawStrips(axis);
    Present();
    platform::PumpMessages();
  }
}

}  // namespace

// Rounded to the type of the running angle, so a backward turn starts at exactly the value that
// bounds a forward one.
float FullTurn() { return numbers::ToSingle(2 * 3.141593); }

void TumbleRows() {
  Revolve(StripAxis::Rows, saver.motion == Motion::TumbleForward);
}

void SpinColumns() {
  Revolve(StripAxis::Columns, saver.motion == Motion::SpinForward);
}

void DrawRow(std::int32_t i) {
  platform::PumpMessages();
  const StripPoint& rotated = saver.rotatedStrips[i];
  const std::int32_t length = StripLength(saver.cycleWidth, rotated.z);
  const std::int32_t destX =
      CentredStart(saver.cycleLeft, saver.cycleWidth, length);
  // Adding halfExtent changes a centre-based coordinate into one counted from the image's top
  // edge, and cycleTop moves it onto the canvas. For a height of 101, halfExtent is 50 and strip 1
  // has a base y of 50, so its source row is 100, the bottom one.
  const std::int32_t destY = Sum(rotated.y, saver.halfExtent, saver.cycleTop);
  const std::int32_t sourceY = Sum(saver.baseStrips[i].y, saver.halfExtent);
  platform::StretchBlt(saver.canvasDC, destX, destY, length, 1, saver.cycleDC,
                       0, sourceY, saver.cycleWidth, 1, platform::kSrcCopy);
}

void DrawColumn(std::int32_t i) {
  platform::PumpMessages();
  const StripPoint& rotated = saver.rotatedStrips[i];
  const std::int32_t length = StripLength(saver.cycleHeight, rotated.z);
  const std::int32_t destX = Sum(rotated.x, saver.halfExtent, saver.cycleLeft);
  const std::int32_t destY =
      CentredStart(saver.cycleTop, saver.cycleHeight, length);
  // The source column comes from the unrotated strip, so a strip keeps its own part of the picture
  // wherever the turn places it.
  const std::int32_t sourceX = Sum(saver.baseStrips[i].x, saver.halfExtent);
  platform::StretchBlt(saver.canvasDC, destX, destY, 1, length, saver.cycleDC,
                       sourceX, 0, 1, saver.cycleHeight, platform::kSrcCopy);
}
