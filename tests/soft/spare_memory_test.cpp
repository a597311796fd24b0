// The memory kept for large bitmaps: given back black and whole, the
// smallest of two given up for a larger one, and memory made ready before
// a first picture's successor needs it. The kept memory is the process's
// own, so each test starts by taking all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/soft/soft_gdi.h"
#include "platform/soft/spare_memory.h"
#include "tests/soft/soft_fixture.h"

namespace {

using soft::detail::HasSpare;
using soft::detail::KeepSpare;
using soft::detail::kSpareLeast;
using soft::detail::Pixels;
using soft::detail::PrepareSpare;
using soft::detail::TakeSpare;

// Every kept block satisfies a request for 0 pixels, so the loop ends only once nothing is kept.
// The blocks must not go back through KeepSpare, or the next test would find them.
void TakeAll() {
  Pixels pixels;
  while (TakeSpare(0, pixels)) {
  }
}

// Filled with white so that a later Black check shows the memory was cleared on its way back, not
// that it happened to be black.
Pixels White(std::size_t count) { return Pixels(count, soft_test::kWhite); }

bool Black(const Pixels& pixels) {
  return std::all_of(pixels.begin(), pixels.end(),
                     [](std::uint32_t pixel) { return pixel == 0; });
}

TEST(SpareMemory, KeptMemoryComesBackBlackForWhatFitsInIt) {
  TakeAll();
  Pixels freed = White(kSpareLeast * 2);
  // Remembered before KeepSpare empties the vector; the equal address below shows that the same
  // block came back without a new allocation.
  const std::uint32_t* memory = freed.data();
  KeepSpare(freed);
  EXPECT_TRUE(freed.empty());
  Pixels taken;
  EXPECT_FALSE(TakeSpare(kSpareLeast * 2 + 1, taken)) << "more than it holds";
  ASSERT_TRUE(TakeSpare(kSpareLeast + 5, taken));
  EXPECT_EQ(taken.data(), memory);
  EXPECT_EQ(taken.size(), kSpareLeast + 5);
  EXPECT_TRUE(Black(taken));
  // The block leaves whole: asking for kSpareLeast + 5 of twice kSpareLeast does not leave the
  // rest behind as a second spare.
  EXPECT_FALSE(HasSpare());
}

TEST(SpareMemory, TwoAreKeptAndALargerOneDisplacesTheSmallest) {
  TakeAll();
  // Halves of kSpareLeast: blocks of 1.5, 2 and 3 times. With two places, the third pushes out the
  // 1.5.
  for (std::size_t size : {3, 4, 6}) {
    Pixels freed = White(kSpareLeast * size / 2);
    KeepSpare(freed);
  }
  Pixels small = White(kSpareLeast - 1);
  KeepSpare(small);
  EXPECT_EQ(small.size(), kSpareLeast - 1) << "too small to keep";
  Pixels taken;
  // 2.5 times kSpareLeast fits only the block of 3. Capacity tells the blocks apart, as the size
  // is cut to the request.
  ASSERT_TRUE(TakeSpare(kSpareLeast * 5 / 2, taken));
  EXPECT_EQ(taken.capacity(), kSpareLeast * 3);
  ASSERT_TRUE(TakeSpare(kSpareLeast, taken));
  EXPECT_EQ(taken.capacity(), kSpareLeast * 2);
  EXPECT_TRUE(Black(taken));
  EXPECT_FALSE(TakeSpare(0, taken)) << "the smallest was given up";
}

TEST(SpareMemory, AFirstLargeBitmapLeavesMemoryReadyForTheNext) {
  TakeAll();
  const soft_test::Picture first(1300, 1100);
  EXPECT_TRUE(HasSpare());
  Pixels ready;
  // Taken and put straight back, only to learn the address of the block that is ready.
  ASSERT_TRUE(TakeSpare(0, ready));
  const std::uint32_t* memory = ready.data();
  KeepSpare(ready);
  const soft_test::Picture second(1200, 1000);
  EXPECT_EQ(second.surface().pixels.data(), memory) << "the second took it";
  EXPECT_TRUE(Black(second.surface().pixels));
  // 1200 x 1000 needs 1,200,000 pixels, yet the block has room for the 1,430,000 of the first
  // picture.
  EXPECT_GE(second.surface().pixels.capacity(), std::size_t(1300) * 1100);
  EXPECT_TRUE(HasSpare()) << "nothing freed is held: ready for a third";

  // Emptied again so that the block taken below can only come from PrepareSpare.
  TakeAll();
  PrepareSpare(kSpareLeast * 2);
  Pixels taken;
  ASSERT_TRUE(TakeSpare(kSpareLeast * 2, taken));
  EXPECT_TRUE(Black(taken));
}

}  // namespace
