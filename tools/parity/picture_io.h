// The parity tool's only platform-specific part: putting a picture into a
// bitmap and reading a bitmap back, which the platform layer does not
// offer. picture_io_win32.cpp does it with SetDIBits/GetDIBits,
// picture_io_soft.cpp with the software surfaces.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace parity {

// Called once before any drawing.
void PreparePlatform();

// `bitmap` is selected into `dc` and displaced `displaced` from it; pixels
// are 0x00RRGGBB, rows top to bottom.
void WritePixels(platform::Hdc dc, platform::Hbitmap bitmap,
                 platform::Hgdiobj displaced, int width, int height,
                 const std::vector<std::uint32_t>& pixels);
std::vector<std::uint32_t> ReadPixels(platform::Hdc dc,
                                      platform::Hbitmap bitmap,
                                      platform::Hgdiobj displaced, int width,
                                      int height);

}  // namespace parity
