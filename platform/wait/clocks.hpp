#pragma once
// The machine's clocks: a monotonic one for waits and ticks, and the wall clock read in UTC.

#include <cstdint>

#include "platform/platform.hpp"

namespace quillon {

class SteadyClock : public MonotonicClock {
 public:
  int64_t nowNs() override;
};

// Read only: the operator's time and date answers do not reach the system clock.
class SystemWallClock : public WallClock {
 public:
  int64_t utcSeconds() override;
};

}  // namespace quillon
