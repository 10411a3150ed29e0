#pragma once
// Writing a whole buffer to a descriptor, waiting in poll() while a non-blocking one is full, for
// a bounded time: the serial port, the printer's pipe and the terminal share it.

#include <cstdint>
#include <string_view>

namespace quillon {

// Milliseconds on the monotonic clock the write deadlines are measured on.
int64_t monotonicMs();

enum class WriteLimit {
  kInAll,            // the whole write must be done within the time
  kBetweenProgress,  // each byte taken restarts the time: only a stall ends the write
};

struct WriteOutcome {
  enum class End { kDone, kTimedOut, kHungUp, kFailed };
  End end = End::kDone;
  int error = 0;  // errno of kFailed; 0 when the descriptor took nothing
  bool done() const { return end == End::kDone; }
};

// kHungUp: poll() reported the other end gone (POLLHUP, POLLERR, POLLNVAL) while waiting.
WriteOutcome writeAllWithin(int fd, std::string_view bytes, int timeoutMs, WriteLimit limit);

}  // namespace quillon
