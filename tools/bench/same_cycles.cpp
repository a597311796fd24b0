// Preloaded into the saver by saver_cost --same-cycles: the wall clock
// stands at one fixed instant for the first second of the process and runs
// on from there, so the program, which seeds its random numbers from it at
// start, draws the same cycles in every run, and runs of two builds
// compare. The other clocks are the real ones. A benchmark's tool, never
// in the program.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

constexpr std::int64_t kStart = 1'800'000'000LL * 1'000'000'000LL;  // 2027

std::int64_t Nanoseconds(const timespec& t) {
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* t) {
  static const auto real =
      reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (clock != CLOCK_REALTIME) return real(clock, t);
  static std::atomic<std::int64_t> first{-1};
  timespec now;
  if (real(CLOCK_MONOTONIC, &now) != 0) return -1;
  std::int64_t expected = -1;
  first.compare_exchange_strong(expected, Nanoseconds(now));
  const std::int64_t second = 1'000'000'000;
  const std::int64_t elapsed = Nanoseconds(now) - first.load();
  const std::int64_t at = kStart + (elapsed < second ? 0 : elapsed);
  t->tv_sec = time_t(at / second);
  t->tv_nsec = long(at % second);
  return 0;
}
