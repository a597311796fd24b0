// Picture input and output of the parity tool natively: the headless
// platform draws on the software surfaces with their own handles, so a
// bitmap's pixels are read straight from it and written by a copy from a
// device context over the picture.
#include "platform/headless/headless.h"
#include "platform/soft/soft_gdi.h"
#include "tools/parity/picture_io.h"

namespace parity {

void PreparePlatform() { headless::SetRecording(false); }

void WritePixels(platform::Hdc dc, platform::Hbitmap, platform::Hgdiobj,
                 int width, int height,
                 const std::vector<std::uint32_t>& pixels) {
  soft::Surface picture(width, height);
  picture.pixels = pixels;
  platform::Hdc source = soft::CreateDeviceDC(&picture);
  soft::BitBlt(dc, 0, 0, width, height, source, 0, 0, platform::kSrcCopy);
  soft::DeleteDC(source);
}

std::vector<std::uint32_t> ReadPixels(platform::Hdc, platform::Hbitmap bitmap,
                                      platform::Hgdiobj, int, int) {
  return soft::SurfaceOf(bitmap)->pixels;
}

}  // namespace parity
