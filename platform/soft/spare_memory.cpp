// The kept memory (see spare_memory.h): two blocks at most, each cleared
// by a thread started when it is kept and waited for when it is taken.
// Only the thread clears a block's memory, and nothing else touches it
// until it is waited for (its size is known apart, as `room`); so the
// threads allocate nothing and share nothing. Where the system refuses a
// thread, the caller clears.
//
// A picture is freed as the next cycle's first frames are drawn, the
// costliest of the cycle (a new picture made, then seen face on); a 4K
// block's clear beside them (33 MB) took memory bandwidth they lacked. So
// the thread first waits kClearDelay, or until the block is taken.
#include "platform/soft/spare_memory.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace soft::detail {
namespace {

constexpr auto kClearDelay = std::chrono::milliseconds(250);

struct Block {
  Pixels memory;
  std::size_t room = 0;  // memory's capacity, read while it is cleared
  std::thread clearing;
  std::mutex mutex;
  std::condition_variable taken;
  bool wanted = false;  // the block is being taken: clear it now

  void Wait() {
    if (!clearing.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      wanted = true;
    }
    taken.notify_one();
    clearing.join();
  }
  void Clear() {
    wanted = false;  // no thread of this block runs: Wait has joined it
    // The block stays where it is (the array is never destroyed).
    auto clear = [this] { memory.assign(memory.capacity(), 0); };
    try {
      clearing = std::thread([this, clear] {
        {
          std::unique_lock<std::mutex> lock(mutex);
          taken.wait_for(lock, kClearDelay, [this] { return wanted; });
        }
        clear();
      });
    } catch (const std::system_error&) {
      clear();
    }
  }
};

std::array<Block, 2>& blocks() {
  // Never destroyed: a clearing thread may still run at exit.
  static auto* kept = new std::array<Block, 2>;
  return *kept;
}

}  // namespace

bool TakeSpare(std::size_t count, Pixels& pixels) {
  Block* best = nullptr;
  for (Block& block : blocks())
    if (block.room != 0 && block.room >= count &&
        (best == nullptr || block.room < best->room))
      best = &block;
  if (best == nullptr) return false;
  best->Wait();
  pixels.swap(best->memory);
  Pixels().swap(best->memory);
  best->room = 0;
  pixels.resize(count);  // black already; never reallocates
  return true;
}

void KeepSpare(Pixels& pixels) {
  if (pixels.capacity() < kSpareLeast) return;
  Block* smallest = &blocks()[0];
  for (Block& block : blocks())
    if (block.room < smallest->room) smallest = &block;
  if (smallest->room >= pixels.capacity()) return;
  smallest->Wait();
  smallest->memory.swap(pixels);  // the smaller one goes with the bitmap
  smallest->room = smallest->memory.capacity();
  smallest->Clear();
}

bool HasSpare() {
  for (const Block& block : blocks())
    if (block.room != 0) return true;
  return false;
}

void PrepareSpare(std::size_t capacity) {
  if (capacity < kSpareLeast) return;
  Pixels memory;
  memory.reserve(capacity);  // here: the threads allocate nothing
  AskForHugePages(memory);
  KeepSpare(memory);
}

void AskForHugePages(Pixels& pixels) {
#ifdef __linux__
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  const std::size_t bytes = pixels.capacity() * sizeof(std::uint32_t);
  if (bytes < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(pixels.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > first)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)pixels;
#endif
}

}  // namespace soft::detail
