// SaverState: the one program-wide record of saver mode. It owns every
// drawing surface: the snapshot and the canvas (back buffer) from the load
// of frmScreen to ShutDown, the cycle image from NewCycle to ReleaseCycle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "saver/strip_point.h"

struct SaverState {
  platform::Rect desktopRect;

  // Run parameters, set once by StartUp.
  float maxScale;
  float minScale;
  float angleStep;
  float depthFactor;

  std::int32_t snapshotWidth, snapshotHeight;
  std::int32_t canvasLeft, canvasTop, canvasWidth, canvasHeight;

  platform::Hdc snapshotDC;
  platform::Hbitmap snapshotBitmap;
  platform::Hgdiobj snapshotPrevious;  // what snapshotBitmap displaced
  platform::Hdc canvasDC;
  platform::Hbitmap canvasBitmap;
  platform::Hgdiobj canvasPrevious;
  platform::DeviceModeA deviceMode;  // never filled in: all zero

  // The current cycle.
  float cycleScale;
  std::int32_t cycleWidth, cycleHeight, cycleLeft, cycleTop;
  std::int32_t stripCount, halfExtent;
  platform::Hdc cycleDC;
  platform::Hbitmap cycleBitmap;
  platform::Hgdiobj cyclePrevious;
  Motion motion;
  std::vector<StripPoint> baseStrips;     // entries 1 to stripCount used
  std::vector<StripPoint> rotatedStrips;  // written every frame
};

extern SaverState saver;
