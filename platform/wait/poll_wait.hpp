#pragma once
// The program's one blocking point: ppoll() on the keyboard, the serial port and the rig-sharing
// clients until one is readable, a signal the terminal guard holds comes in, or the deadline
// passes.

#include <time.h>

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"
#include "platform/terminal/terminal_guard.hpp"
#include "platform/wait/readiness.hpp"

namespace quillon {

// The ppoll() timeout for a deadline, to the nanosecond: the pacing waits end on tick boundaries,
// and whole milliseconds would put every gap up to a millisecond late. Zero for a deadline already
// passed; none (no limit) for no deadline or one too far away to subtract.
std::optional<timespec> pollTimeout(int64_t nowNs, std::optional<int64_t> deadlineNs);

class PollWait : public IoWait {
 public:
  // With readiness, every wait records what it saw of the descriptors it watched.
  PollWait(TerminalGuard& guard, MonotonicClock& clock, Readiness* readiness = nullptr)
      : guard_(guard), clock_(clock), readiness_(readiness) {}
  void wait(int keyFd, int serialFd, std::optional<int64_t> deadlineNs) override {
    wait(keyFd, serialFd, -1, deadlineNs);
  }
  void wait(int keyFd, int serialFd, int sharingFd, std::optional<int64_t> deadlineNs) override;
  // A termination signal arrived, or the keyboard is gone (its terminal hung up or closed).
  bool terminationRequested() override;

 private:
  TerminalGuard& guard_;
  MonotonicClock& clock_;
  Readiness* readiness_;
  bool keyboardGone_ = false;
};

}  // namespace quillon
