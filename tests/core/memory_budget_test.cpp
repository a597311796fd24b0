// Settings that ask for an impossible cycle end in the fatal error at
// once, with the memory the screen needs and not what the setting asks
// for. This program replaces operator new with one that keeps a budget:
// an allocation beyond it throws std::bad_alloc, which no fatal end
// catches, so a test fails loudly where the saver would take gigabytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "app/startup.h"
#include "platform/headless/headless.h"
#include "tests/core/fixture.h"

namespace {

constexpr std::size_t kBudget = std::size_t(256) << 20;  // bytes live at once
constexpr std::size_t kHeader = alignof(std::max_align_t);
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

void* Allocate(std::size_t size) {
  if (size > kBudget - liveBytes) throw std::bad_alloc();
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  liveBytes += size;
  if (liveBytes > peakBytes) peakBytes = liveBytes;
  return static_cast<char*>(block) + kHeader;
}

void Free(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  liveBytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }

namespace {

TEST(ImpossibleCycle, EndsFatallyBeforeTheCycleTakesMemory) {
  const struct {
    int width, height;
    const char* value;  // max and min alike
  } cases[] = {
      // A scale of 1118480: on 1920 pixels the extent just fits 32 bits.
      {640, 480, "111848000"},
      {1920, 1080, "111848000"},
      // Twelve digits, of which the first nine are read.
      {640, 480, "123456789012"},
      {1024, 768, "123456789012"},
      // Scale 86: both extents above 65536 strips.
      {1024, 768, "8600"},
  };
  for (const auto& c : cases) {
    headless::Reset();
    headless::SetScreen(soft::Surface(c.width, c.height));
    headless::SetArgumentText("/s");
    headless::SetSettingsFile(
        fixture::SettingsText(c.value, c.value, "1", "1"));
    headless::SetRandomNumbers({0.5, 0.5, 0.5, 0.5});
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    std::optional<int> ended;
    try {
      ended = headless::Run(StartUp);
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << c.value << " on " << c.width << " x " << c.height
                    << ": the cycle asked for more than the budget";
      continue;
    }
    EXPECT_EQ(ended, 1) << c.value;
    EXPECT_EQ(headless::Calls().back(), "FatalError") << c.value;
    // The snapshot and the back buffer, nothing for the cycle.
    EXPECT_EQ(fixture::CountCalls("CreateCompatibleBitmap"), 2u) << c.value;
    const std::size_t screenBytes = std::size_t(c.width) * c.height * 4;
    EXPECT_LT(peakBytes - before, 4 * screenBytes + (std::size_t(1) << 20))
        << c.value << " on " << c.width << " x " << c.height;
  }
}

TEST(MemoryBudget, RefusesAnAllocationBeyondIt) {
  // The budget itself works: the check above cannot pass by accident.
  EXPECT_THROW(std::vector<char>(kBudget + 1), std::bad_alloc);
}

}  // namespace
