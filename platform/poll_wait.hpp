#pragma once
// The program's one blocking point: poll() on the keyboard, the serial port and the terminal
// guard's self-pipe until one is readable or the deadline passes.

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"
#include "platform/terminal_guard.hpp"

namespace quillon {

// The poll() timeout for a deadline: milliseconds rounded up, so a wait never ends before its
// deadline and spins; 0 for a deadline already passed; -1 (no limit) for none or one too far
// away to express.
int pollTimeoutMs(int64_t nowNs, std::optional<int64_t> deadlineNs);

class PollWait : public IoWait {
 public:
  PollWait(TerminalGuard& guard, MonotonicClock& clock) : guard_(guard), clock_(clock) {}
  void wait(int keyFd, int serialFd, std::optional<int64_t> deadlineNs) override;
  // A termination signal arrived, or the keyboard is gone (its terminal hung up or closed).
  bool terminationRequested() override;

 private:
  TerminalGuard& guard_;
  MonotonicClock& clock_;
  bool keyboardGone_ = false;
};

}  // namespace quillon
