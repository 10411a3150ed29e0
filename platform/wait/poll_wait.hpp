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

// The ppoll() timeout for a deadline, to the nanosecond, where no timer keeps it: the pacing
// waits end on tick boundaries, and whole milliseconds would put every gap up to a millisecond
// late. Zero for a deadline already passed; none (no limit) for no deadline or one too far away
// to subtract.
std::optional<timespec> pollTimeout(int64_t nowNs, std::optional<int64_t> deadlineNs);

// The deadline is kept by a timer on CLOCK_MONOTONIC (the clock given must read it), set to the
// very nanosecond and only when the deadline changes, so that a wait starts no timer of its own:
// its expiry is the terminal guard's deadline signal, which ends the wait. Without a timer (none
// could be made, or the guard could not catch its signal) every wait carries its timeout instead.
class PollWait : public IoWait {
 public:
  // With readiness, every wait records what it saw of the descriptors it watched.
  PollWait(TerminalGuard& guard, MonotonicClock& clock, Readiness* readiness = nullptr);
  ~PollWait() override;
  PollWait(const PollWait&) = delete;
  PollWait& operator=(const PollWait&) = delete;
  void wait(int keyFd, int serialFd, std::optional<int64_t> deadlineNs) override {
    wait(keyFd, serialFd, -1, deadlineNs, std::nullopt);
  }
  // With the timer, the time given is soon enough to tell whether the deadline has passed: one
  // that passed after it has its expiry still held (the guard lets it in only in a wait), so this
  // wait ends at once all the same. Without the timer the clock is read for the timeout.
  void wait(int keyFd, int serialFd, int sharingFd, std::optional<int64_t> deadlineNs,
            std::optional<int64_t> nowNs) override;
  // A termination signal arrived, or the keyboard is gone (its terminal hung up or closed).
  bool terminationRequested() override;

 private:
  // Whether a timer keeps the deadlines: false from the moment the guard gives its signals back.
  bool timerKeeps();
  // The timer, which keeps the deadlines, set to end the coming wait at the deadline (none:
  // never); false when it could not be set.
  bool keep(std::optional<int64_t> deadlineNs);

  TerminalGuard& guard_;
  MonotonicClock& clock_;
  Readiness* readiness_;
  bool keyboardGone_ = false;
  bool haveTimer_ = false;
  timer_t timer_{};
  // What the timer is set to; it may have expired since.
  std::optional<int64_t> timerAt_;
};

}  // namespace quillon
