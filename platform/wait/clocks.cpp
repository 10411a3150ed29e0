/*
 * Reads the kernel's monotonic and real-time clocks, keeping no state.
 */
#include "platform/wait/clocks.hpp"

#include <time.h>

namespace quillon {

int64_t SteadyClock::nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying, lest a 32-bit time_t overflow: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t SystemWallClock::utcSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The fraction is dropped: 7.9 s reads as 7.
  return static_cast<int64_t>(ts.tv_sec);
}

}  // namespace quillon
