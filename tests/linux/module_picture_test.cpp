// The saver's own picture, for lockers that give none: drawn at any size,
// never with the blue that tells the desktop's pictures apart in tests.
#include "platform/linux/module_picture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(BuiltInPicture, KeepsItsBlueLowAtEverySize) {
  for (auto [width, height] :
       {std::pair{1, 1}, {3, 2}, {2, 300}, {641, 481}, {1921, 1081}}) {
    soft::Surface picture(width, height);
    linux_picture::DrawBuiltInPicture(picture);
    std::set<std::uint32_t> colours;
    for (std::uint32_t pixel : picture.pixels) {
      ASSERT_LT(pixel & 0xFF, linux_picture::kBuiltInBlueLimit)
          << width << " x " << height;
      ASSERT_EQ(pixel >> 24, 0u) << "0x00RRGGBB";
      colours.insert(pixel);
    }
    if (width * height > 10000) {
      EXPECT_GT(colours.size(), 500u) << "a picture, not a flat card";
    }
  }
}

TEST(BuiltInPicture, IsTheSameDrawingAtEachRun) {
  soft::Surface first(320, 240), second(320, 240, 0xFFFFFF);
  linux_picture::DrawBuiltInPicture(first);
  linux_picture::DrawBuiltInPicture(second);
  EXPECT_EQ(first.pixels, second.pixels);
}

TEST(BuiltInPicture, AnEmptySurfaceIsLeftAlone) {
  soft::Surface empty;
  linux_picture::DrawBuiltInPicture(empty);
  EXPECT_TRUE(empty.pixels.empty());
}

}  // namespace
