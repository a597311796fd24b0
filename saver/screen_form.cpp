/*
 * Creates and frees the saver's long-lived drawing surfaces and lets user input end the process.
 * Load registers the handlers; Form_Load copies the desktop into the snapshot and makes the canvas
 * on which frames are composed. The input handlers lead to ShutDown, which undoes that work and
 * releases the current cycle image as well. The snapshot's size depends on maxScale, so that must
 * be set before Load.
 */
#include "saver/screen_form.h"

#include "saver/cycle.h"
#include "saver/numbers.h"
#include "saver/saver_state.h"
#include "saver/scaled_span.h"

namespace frmScreen {

platform::Hwnd window = nullptr;
bool mouseArmed = false;
float lastMouseX = 0;
float lastMouseY = 0;

void Load() {
  // Makes the first mouse report after a load the reference position again, whatever an earlier
  // one left behind.
  mouseArmed = false;
  window = platform::LoadScreenWindow(
      {Form_Load, Form_KeyDown, Form_MouseDown, Form_MouseMove});
}

void Show() { platform::ShowScreenWindow(window); }

void Form_Load() {
  platform::Hdc displayDC =
      platform::CreateDCA("DISPLAY", "", "", &saver.deviceMode);
  platform::GetClientRect(platform::GetDesktopWindow(), &saver.desktopRect);
  saver.canvasDC = platform::CreateCompatibleDC(displayDC);
  saver.snapshotDC = platform::CreateCompatibleDC(displayDC);

  const platform::Rect& desktop = saver.desktopRect;
  const std::int32_t width =
      numbers::ToInt32(std::int64_t(desktop.right) - desktop.left);
  const std::int32_t height =
      numbers::ToInt32(std::int64_t(desktop.bottom) - desktop.top);
  saver.snapshotWidth = ScaledSpan(width, saver.maxScale).extent;
  saver.snapshotHeight = ScaledSpan(height, saver.maxScale).extent;
  // Scale 1 leaves a margin of 0 but still forces an odd extent: a desktop 1920 pixels wide gets a
  // canvas of 1921.
  const ScaledExtent across = ScaledSpan(width, 1.0f);
  const ScaledExtent down = ScaledSpan(height, 1.0f);
  saver.canvasLeft = across.margin;
  saver.canvasWidth = across.extent;
  saver.canvasTop = down.margin;
  saver.canvasHeight = down.extent;

  // Both bitmaps are made from the display context because a new memory context holds a monochrome
  // bitmap, and one made compatible with it would be monochrome too.
  saver.canvasBitmap = platform::CreateCompatibleBitmap(
      displayDC, saver.canvasWidth, saver.canvasHeight);
  saver.snapshotBitmap = platform::CreateCompatibleBitmap(
      displayDC, saver.snapshotWidth, saver.snapshotHeight);
  saver.canvasPrevious =
      platform::SelectObject(saver.canvasDC, saver.canvasBitmap);
  saver.snapshotPrevious =
      platform::SelectObject(saver.snapshotDC, saver.snapshotBitmap);

  // The whole screen, shrunk to maxScale, before any window of ours shows.
  platform::StretchBlt(saver.snapshotDC, 0, 0, saver.snapshotWidth,
                       saver.snapshotHeight, displayDC, 0, 0, desktop.right,
                       desktop.bottom, platform::kSrcCopy);
  platform::DeleteDC(displayDC);
}

void Form_KeyDown(int, int) { ShutDown(); }

void Form_MouseDown(int, int, float, float) { ShutDown(); }

// The first report only records where the pointer is; any later report
// elsewhere, by as little as one pixel, ends the saver.
void Form_MouseMove(int, int, float x, float y) {
  if (!mouseArmed) {
    lastMouseX = x;
    lastMouseY = y;
    mouseArmed = true;
  } else if (x != lastMouseX || y != lastMouseY) {
    mouseArmed = false;
    ShutDown();
  }
}

}  // namespace frmScreen

namespace ImeForm {

platform::Hwnd window = nullptr;

void Load() { window = platform::LoadImeWindow(); }
void Show() { platform::ShowImeWindow(window); }

}  // namespace ImeForm

void ShutDown() {
  ReleaseCycle();
  // The original bitmaps go back in first, since GDI does not delete a bitmap that is still
  // selected into a context. The contexts can go only after that.
  platform::SelectObject(saver.canvasDC, saver.canvasPrevious);
  platform::SelectObject(saver.snapshotDC, saver.snapshotPrevious);
  platform::DeleteObject(saver.canvasBitmap);
  platform::DeleteObject(saver.snapshotBitmap);
  platform::DeleteDC(saver.canvasDC);
  platform::DeleteDC(saver.snapshotDC);
  platform::ShowCursor(true);
  platform::EndProcess();
}
