/*
 * Compiles the included pixel list into one shared array.
 */
#include "platform/linux/program_icon.h"

namespace linux_icon {
// Without the header's extern, const would make this file-local.
const std::uint32_t kPixels[kSize * kSize] = {
#include "icon_pixels.inc"
};
}  // namespace linux_icon
