#pragma once
// The program's one blocking point: poll() on the keyboard, the serial port and the terminal
// guard's self-pipe until one is readable or the deadline passes.
//
// The deadline is kept by a timer descriptor polled beside the others rather than by poll()'s own
// timeout: most waits in a row end at the same deadline (the 10-second clock while the radio
// floods the bus, a tick's end through a pacing wait), and a timeout makes the kernel start and
// cancel a timer on every wait, which a timer set once does not. The timer is set again only when
// the deadline changes. Without a timer descriptor the timeout does the same work.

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
  PollWait(TerminalGuard& guard, MonotonicClock& clock, Readiness* readiness = nullptr);
  ~PollWait() override;
  PollWait(const PollWait&) = delete;
  PollWait& operator=(const PollWait&) = delete;

  void wait(int keyFd, int serialFd, std::optional<int64_t> deadlineNs) override {
    wait(keyFd, serialFd, -1, deadlineNs);
  }
  void wait(int keyFd, int serialFd, int sharingFd, std::optional<int64_t> deadlineNs) override;
  // A termination signal arrived, or the keyboard is gone (its terminal hung up or closed).
  bool terminationRequested() override;

 private:
  // Sets the timer for the deadline unless it is set for it already; false when it cannot be.
  bool armFor(int64_t deadlineNs, const timespec& remaining);

  TerminalGuard& guard_;
  MonotonicClock& clock_;
  Readiness* readiness_;
  bool keyboardGone_ = false;
  int timer_ = -1;                   // the timer descriptor; -1: the timeout keeps the deadline
  std::optional<int64_t> armedFor_;  // the deadline the timer is set for, until it expires
};

}  // namespace quillon
