// A surface's buffers: the next frame goes into a buffer the compositor
// does not hold, and brings up to date only what changed since that
// buffer was last written.
#include "platform/linux/wayland/damage.h"

#include <gtest/gtest.h>

namespace {

using linux_wayland::BufferSlot;
using linux_wayland::MarkChanged;
using linux_wayland::PickSlot;

constexpr soft::Box kRegion{0, 0, 640, 480};
constexpr soft::Box kOther{640, 0, 1440, 600};

void ExpectBox(const soft::Box& box, std::int64_t left, std::int64_t top,
               std::int64_t right, std::int64_t bottom) {
  EXPECT_EQ(box.left, left);
  EXPECT_EQ(box.top, top);
  EXPECT_EQ(box.right, right);
  EXPECT_EQ(box.bottom, bottom);
}

TEST(BoxTest, UnionIsTheBoundingBoxAndIgnoresEmptyBoxes) {
  ExpectBox(soft::Union(soft::Box{10, 10, 20, 20}, soft::Box{30, 5, 40, 15}),
            10, 5, 40, 20);
  ExpectBox(soft::Union(soft::Box{}, soft::Box{30, 5, 40, 15}), 30, 5, 40, 15);
  ExpectBox(soft::Union(soft::Box{1, 1, 2, 2}, soft::Box{}), 1, 1, 2, 2);
}

TEST(BoxTest, IntersectionOfDisjointBoxesIsEmpty) {
  ExpectBox(soft::Intersect(soft::Box{0, 0, 10, 10}, soft::Box{5, 5, 20, 20}),
            5, 5, 10, 10);
  EXPECT_TRUE(soft::Intersect(kRegion, kOther).Empty());
}

TEST(SlotTest, AFirstBufferIsWrittenWhole) {
  std::vector<BufferSlot> slots;
  ASSERT_EQ(PickSlot(slots, kRegion, 3), 0);
  ExpectBox(slots[0].stale, 0, 0, 640, 480);
}

TEST(SlotTest, AHeldBufferIsNeverPickedAndTheLimitHolds) {
  std::vector<BufferSlot> slots;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PickSlot(slots, kRegion, 3), i);
    slots[i].busy = true;
    slots[i].stale = soft::Box{};
  }
  EXPECT_EQ(PickSlot(slots, kRegion, 3), -1);
  slots[1].busy = false;
  EXPECT_EQ(PickSlot(slots, kRegion, 3), 1);
  // Nothing changed since it was written: nothing to copy.
  EXPECT_TRUE(slots[1].stale.Empty());
}

TEST(SlotTest, ABufferLacksEveryChangeSinceItWasWritten) {
  std::vector<BufferSlot> slots;
  PickSlot(slots, kRegion, 3);
  slots[0].busy = true;
  slots[0].stale = soft::Box{};
  PickSlot(slots, kRegion, 3);
  slots[1].stale = soft::Box{};
  // Two frames go by, each drawn into the other buffer.
  MarkChanged(slots, soft::Box{100, 100, 200, 200});
  MarkChanged(slots, soft::Box{150, 50, 300, 120});
  slots[0].busy = false;
  ASSERT_EQ(PickSlot(slots, kRegion, 3), 0);
  ExpectBox(slots[0].stale, 100, 50, 300, 200);
}

TEST(SlotTest, AFreeBufferOfAnotherRegionIsTakenOverWhole) {
  std::vector<BufferSlot> slots;
  PickSlot(slots, kRegion, 3);
  slots[0].stale = soft::Box{};
  ASSERT_EQ(PickSlot(slots, kOther, 3), 0);
  ExpectBox(slots[0].region, 640, 0, 1440, 600);
  ExpectBox(slots[0].stale, 640, 0, 1440, 600);
}

}  // namespace
