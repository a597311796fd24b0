// The run parameters of saver mode, derived from the settings texts.
#pragma once

#include "settings/saver_settings.h"

struct RunParameters {
  float maxScale;     // largest display size, 1.0 is the full screen
  float minScale;     // smallest display size
  float angleStep;    // radians per frame
  float depthFactor;  // how much a strip's depth changes its length
};

// Each value is computed in double precision and stored in single. The
// strict conversion of threed ends the process on a text that is not a
// number.
RunParameters DeriveRunParameters(const SaverSettings& settings);
