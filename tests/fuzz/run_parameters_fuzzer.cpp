// Fuzzes the run parameters and the whole cycle set-up on the headless
// platform: StartUp in saver mode (now and then configuration mode) with
// a random settings file, a random screen, the generator's numbers, a key
// or button that ends the saver at a chosen pump, and any of the software
// surfaces' ways of drawing. Every run ends in one of the program's ways:
// a fatal error, a message and its end, the shut-down after the input, or
// (for cycles that draw no frame) running past the numbers scripted here.
// Memory stays bounded by the screen, a cycle image by the surfaces'
// largest bitmap (1 GiB): the limits the smoke test and the README's long
// run give (-malloc_limit_mb=1100, -rss_limit_mb=2560) make anything
// larger a finding. After a shut-down every drawing object is released.
//
// The input: the settings file's text first, then 26 bytes read from the
// end by FuzzedDataProvider: the screen, the mode, the input, the way of
// drawing (on one thread), the numbers.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/headless/headless.h"
#include "platform/soft/soft_gdi.h"
#include "saver/saver_state.h"

namespace {

// An invariant that does not hold is a finding: say which, then crash.
#define Check(holds)                                                           \
  ((holds) ? void(0)                                                           \
           : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #holds), \
              std::abort()))

// What a fatal end leaves behind (the process would end with it), freed
// so that runs do not pile up surfaces.
void ReleaseWhatIsLeft() {
  for (platform::Hbitmap bitmap :
       {saver.cycleBitmap, saver.canvasBitmap, saver.snapshotBitmap}) {
    platform::DeleteObject(bitmap);
  }
  for (platform::Hdc dc : {saver.cycleDC, saver.canvasDC, saver.snapshotDC}) {
    platform::DeleteDC(dc);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // Screens of real shapes: neither side more than 16 times the other.
  const int width = provider.ConsumeIntegralInRange(1, 640);
  const int height = provider.ConsumeIntegralInRange(std::max(1, width / 16),
                                                     std::min(640, width * 16));
  const bool configuration = provider.ConsumeIntegralInRange(0, 15) == 0;
  const int pump = provider.ConsumeIntegralInRange(1, 1000);
  const bool key = provider.ConsumeBool();
  // Any way of drawing, on the fuzzer's one thread.
  const auto drawing =
      static_cast<soft::Drawing>(provider.ConsumeIntegralInRange(0, 2));
  const int bandRows = provider.ConsumeIntegralInRange(1, 64);
  // Two cycles' numbers from the input, in [0, 1); later cycles get 0.5.
  std::vector<double> numbers;
  for (int i = 0; i < 4 * 2; ++i) {
    numbers.push_back(provider.ConsumeIntegral<std::uint16_t>() / 65536.0);
  }
  numbers.resize(4 * 6, 0.5);
  const std::string settings = provider.ConsumeRemainingBytesAsString();

  const int contexts = soft::LiveDeviceContexts();
  const int bitmaps = soft::LiveBitmaps();
  soft::SetDrawingOptions({drawing, 1, bandRows});
  headless::Reset();
  headless::SetRecording(false);
  headless::SetScreen(soft::Surface(width, height, 0x00336699));
  headless::SetArgumentText(configuration ? "/c" : "/s");
  headless::SetSettingsFile(settings);
  headless::SetRandomNumbers(numbers);
  headless::ScheduleInput(pump, {key ? headless::InputKind::KeyDown
                                     : headless::InputKind::MouseDown,
                                 key ? 65 : 1, 0, 0});
  saver = SaverState{};

  std::optional<int> ended;
  bool ranOut = false;
  try {
    ended = headless::Run(StartUp);
  } catch (const std::logic_error&) {
    ranOut = true;  // cycles without a frame went on past the numbers
  }
  Check(ranOut || ended == 0 || ended == 1);
  if (ended == 0) {
    Check(soft::LiveDeviceContexts() == contexts &&
          soft::LiveBitmaps() == bitmaps);
  }
  // Every bitmap hangs on SaverState, but a fatal end can leave a context
  // that lived in a local variable (the screen's, in frmScreen's load).
  ReleaseWhatIsLeft();
  Check(soft::LiveBitmaps() == bitmaps);
  return 0;
}
