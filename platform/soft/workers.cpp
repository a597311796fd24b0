// The drawing threads (see workers.h). A job is published under the mutex
// with a new generation number; indices are claimed through one atomic
// word holding the generation and the next index, so a thread that wakes
// late for a finished job claims nothing of the next one.
#include "platform/soft/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace soft::detail {
namespace {

struct Job {
  void (*task)(void*, int, int) = nullptr;
  void* context = nullptr;
  int count = 0;
  int helpers = 0;  // threads beside the caller that may take part
};

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::uint32_t generation = 0;
  Job job;
  // generation << 32 | next index to claim
  std::atomic<std::uint64_t> claim{0};
  std::atomic<int> done{0};
  int started = 0;
  // Set when the system refused a thread (a process limit, no memory for
  // a stack): the jobs then run on the threads there are, the caller's
  // alone at worst, and no further start is tried.
  bool refused = false;
};

// Never destroyed: the threads may outlive every static object.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

// Claims and runs indices of generation `generation` until none is left.
void Work(Pool& p, std::uint32_t generation, const Job& job, int worker) {
  for (;;) {
    std::uint64_t claim = p.claim.load(std::memory_order_relaxed);
    for (;;) {
      if (std::uint32_t(claim >> 32) != generation ||
          int(claim & 0xFFFFFFFFu) >= job.count) {
        return;
      }
      if (p.claim.compare_exchange_weak(claim, claim + 1,
                                        std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
        break;
      }
    }
    job.task(job.context, int(claim & 0xFFFFFFFFu), worker);
    p.done.fetch_add(1, std::memory_order_release);
  }
}

void Helper(int worker) {
  Pool& p = pool();
  std::uint32_t seen = 0;
  for (;;) {
    Job job;
    std::uint32_t generation;
    {
      std::unique_lock<std::mutex> lock(p.mutex);
      p.wake.wait(lock, [&] { return p.generation != seen; });
      seen = generation = p.generation;
      job = p.job;
    }
    if (worker <= job.helpers) Work(p, generation, job, worker);
  }
}

}  // namespace

void RunOnWorkers(int threads, int count, void (*task)(void*, int, int),
                  void* context) {
  if (count <= 0) return;
  const int helpers = threads - 1 < count - 1 ? threads - 1 : count - 1;
  if (helpers <= 0) {
    for (int i = 0; i < count; ++i) task(context, i, 0);
    return;
  }
  Pool& p = pool();
  Job job{task, context, count, helpers};
  std::uint32_t generation;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    while (p.started < helpers && !p.refused) {
      try {
        std::thread(Helper, p.started + 1).detach();
        ++p.started;
      } catch (const std::system_error&) {
        p.refused = true;
      }
    }
    // The indices are claimed, not dealt out, so fewer threads draw the
    // same pixels.
    job.helpers = std::min(helpers, p.started);
    generation = ++p.generation;
    p.job = job;
    p.done.store(0, std::memory_order_relaxed);
    p.claim.store(std::uint64_t(generation) << 32, std::memory_order_release);
  }
  p.wake.notify_all();
  Work(p, generation, job, 0);
  // The others finish their last index; the job is short, so spin.
  while (p.done.load(std::memory_order_acquire) < count)
    std::this_thread::yield();
}

}  // namespace soft::detail
