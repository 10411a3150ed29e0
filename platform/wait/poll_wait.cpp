#include "platform/wait/poll_wait.hpp"

#include <poll.h>
#include <signal.h>

#include <climits>

namespace quillon {

std::optional<timespec> pollTimeout(int64_t nowNs, std::optional<int64_t> deadlineNs) {
  if (!deadlineNs) return std::nullopt;
  if (*deadlineNs <= nowNs) return timespec{0, 0};
  if (nowNs < 0 && *deadlineNs > INT64_MAX + nowNs) return std::nullopt;
  const int64_t remaining = *deadlineNs - nowNs;
  return timespec{static_cast<time_t>(remaining / 1'000'000'000),
                  static_cast<long>(remaining % 1'000'000'000)};
}

PollWait::PollWait(TerminalGuard& guard, MonotonicClock& clock, Readiness* readiness)
    : guard_(guard), clock_(clock), readiness_(readiness) {
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = TerminalGuard::deadlineSignal();
  haveTimer_ = guard.catchesDeadlines() && timer_create(CLOCK_MONOTONIC, &ev, &timer_) == 0;
}

PollWait::~PollWait() {
  if (haveTimer_) timer_delete(timer_);
}

bool PollWait::timerKeeps() {
  if (haveTimer_ && !guard_.catchesDeadlines()) {
    // The guard has given the signals back: an expiry would reach what handled it before.
    timer_delete(timer_);
    haveTimer_ = false;
  }
  return haveTimer_;
}

bool PollWait::keep(std::optional<int64_t> deadlineNs) {
  if (deadlineNs == timerAt_) return true;
  itimerspec at{};  // all zero: disarmed
  if (deadlineNs) {
    at.it_value = timespec{static_cast<time_t>(*deadlineNs / 1'000'000'000),
                           static_cast<long>(*deadlineNs % 1'000'000'000)};
  }
  if (timer_settime(timer_, TIMER_ABSTIME, &at, nullptr) != 0) {
    timerAt_.reset();
    return false;
  }
  timerAt_ = deadlineNs;
  return true;
}

void PollWait::wait(int keyFd, int serialFd, int sharingFd, std::optional<int64_t> deadlineNs,
                    std::optional<int64_t> nowNs) {
  pollfd fds[3];
  nfds_t n = 0;
  const nfds_t keyIndex = keyFd >= 0 ? n : 3;
  if (keyFd >= 0) fds[n++] = pollfd{keyFd, POLLIN, 0};
  if (serialFd >= 0 && serialFd != keyFd) fds[n++] = pollfd{serialFd, POLLIN, 0};
  if (sharingFd >= 0) fds[n++] = pollfd{sharingFd, POLLIN, 0};
  std::optional<timespec> timeout;
  const bool timer = timerKeeps();
  if (deadlineNs) {
    const bool given = nowNs && timer;
    const int64_t now = given ? *nowNs : clock_.nowNs();
    // A deadline passed is met at once: the timer, set to it before, may have been served.
    if (*deadlineNs <= now) {
      timeout = timespec{0, 0};
    } else if (!timer || !keep(deadlineNs)) {
      // No timer (or it could not be set): the timeout runs from the present.
      timeout = pollTimeout(given ? clock_.nowNs() : now, deadlineNs);
    }
  } else if (timer) {
    keep(std::nullopt);
  }
  if (readiness_ != nullptr) readiness_->forgetAll();
  // The guard's signals are let in here alone: one that came after the caller's last look at the
  // flags (the timer's expiry among them) is pending, and is taken at ppoll()'s entry, which it
  // ends (EINTR: an early return).
  const int ready = ppoll(fds, n, timeout ? &*timeout : nullptr, &guard_.waitMask());
  // A stop or continue is served here, between two steps, whatever woke the wait.
  guard_.serveStopAndContinue();
  if (ready < 0) return;
  if (readiness_ != nullptr) readiness_->recordAll(fds, n);
  if (ready == 0) return;
  if (keyIndex < n && (fds[keyIndex].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // Otherwise every later poll() would return at once: the program has lost its operator.
    keyboardGone_ = true;
  }
}

bool PollWait::terminationRequested() {
  return keyboardGone_ || guard_.terminationRequested();
}

}  // namespace quillon
