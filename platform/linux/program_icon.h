// The program's 32 x 32 icon for the Linux windows: the picture of the
// Windows icon (resources/make_icon.py), as 0xAARRGGBB pixels row by row.
#pragma once

#include <cstdint>

namespace linux_icon {
constexpr int kSize = 32;
extern const std::uint32_t kPixels[kSize * kSize];
}  // namespace linux_icon
