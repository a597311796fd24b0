// The software surfaces against Wine's GDI itself: a fixed, generated set
// of 10,000 copies (blit_cases.h) drawn here must give, group by group, the
// digests that the same calls gave on real GDI under Wine 8.0, whichever
// way the surfaces draw: the reference copy, the fast walks call by call,
// or recorded and drawn in bands by several threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/soft/blit_cases.h"
#include "tests/soft/soft_fixture.h"

namespace {

// Printed by the GDI build of the case generator, run under Wine.
constexpr std::uint64_t kWineDigests[] = {
    0x30eac6f2c8804afaull, 0x64db6c1bf802eec2ull, 0x07b308f00e7aad08ull,
    0x6af79b18b9d5b344ull, 0x59d98f5ae0d10b57ull, 0x3b542f9784e72f6cull,
    0xee25a0f650a16579ull, 0xacb925a0f8f819bcull, 0x7c56c8c5890c1f06ull,
    0xd0e2a1b7146f7030ull, 0x6b747447d8e6b06bull, 0xad8777be2d0abc20ull,
    0xe9689116b36a1dc8ull, 0x3c41c2229deea944ull, 0x741b832e145026e4ull,
    0xa4c246d545de6b94ull, 0x9a306f41e22eb962ull, 0x37c205a0afe9878aull,
    0x23432af9304f5fdaull, 0x2aa1ca2a33a39531ull,
};

}  // namespace

namespace soft {
// For the messages of parameterized tests.
void PrintTo(const DrawingOptions& options, std::ostream* out) {
  static const char* const kNames[] = {"Reference", "Direct", "Deferred"};
  *out << kNames[int(options.drawing)] << ", " << options.threads
       << " threads, " << options.bandRows << " band rows";
}
}  // namespace soft

namespace {

class WineDigests : public testing::TestWithParam<soft::DrawingOptions> {
 protected:
  void SetUp() override {
    saved_ = soft::CurrentDrawingOptions();
    soft::SetDrawingOptions(GetParam());
  }
  void TearDown() override { soft::SetDrawingOptions(saved_); }
  soft::DrawingOptions saved_;
};

TEST_P(WineDigests, EveryGroupOfGeneratedCopiesDrawsWhatWineDrew) {
  const auto cases = soft_test::MakeBlitCases();
  ASSERT_EQ(cases.size(), std::size(kWineDigests) * soft_test::kCasesPerGroup);
  soft_test::Digest digest;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const soft_test::BlitCase& c = cases[i];
    soft_test::Picture source(c.sourceWidth, c.sourceHeight,
                              soft_test::SourcePixels(int(i), c));
    soft_test::Picture destination(c.destinationWidth, c.destinationHeight,
                                   soft_test::DestinationPixels(int(i), c));
    const bool result =
        c.unscaled ? soft::BitBlt(destination.dc, c.x, c.y, c.width, c.height,
                                  source.dc, c.sx, c.sy, platform::kSrcCopy)
                   : soft::StretchBlt(destination.dc, c.x, c.y, c.width,
                                      c.height, source.dc, c.sx, c.sy, c.sw,
                                      c.sh, platform::kSrcCopy);
    digest.AddCase(result, destination.surface().pixels);
    if ((i + 1) % soft_test::kCasesPerGroup == 0) {
      const std::size_t group = i / soft_test::kCasesPerGroup;
      EXPECT_EQ(digest.value(), kWineDigests[group])
          << "cases " << group * soft_test::kCasesPerGroup << " to " << i
          << " draw otherwise than on Wine";
      digest = soft_test::Digest();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, WineDigests,
    testing::Values(soft::DrawingOptions{soft::Drawing::Reference, 1, 32},
                    soft::DrawingOptions{soft::Drawing::Direct, 1, 32},
                    soft::DrawingOptions{soft::Drawing::Deferred, 1, 1},
                    soft::DrawingOptions{soft::Drawing::Deferred, 3, 7}),
    [](const testing::TestParamInfo<soft::DrawingOptions>& info) {
      switch (info.param.drawing) {
        case soft::Drawing::Reference: return std::string("Reference");
        case soft::Drawing::Direct: return std::string("Direct");
        case soft::Drawing::Deferred:
          return "Deferred" + std::to_string(info.param.threads) + "Threads" +
                 std::to_string(info.param.bandRows) + "Rows";
      }
      return std::string();
    });

}  // namespace
