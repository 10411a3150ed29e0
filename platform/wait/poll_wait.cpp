#include "platform/wait/poll_wait.hpp"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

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
    : guard_(guard),
      clock_(clock),
      readiness_(readiness),
      timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

PollWait::~PollWait() {
  if (timer_ >= 0) close(timer_);
}

bool PollWait::armFor(int64_t deadlineNs, const timespec& remaining) {
  if (armedFor_ == deadlineNs) return true;
  // Measured from the same reading of the clock as the timeout would be, so the wait ends when
  // that clock reaches the deadline; setting the timer also clears an expiry not yet read.
  itimerspec spec{};
  spec.it_value = remaining;
  if (timerfd_settime(timer_, 0, &spec, nullptr) != 0) {
    armedFor_.reset();
    return false;
  }
  armedFor_ = deadlineNs;
  return true;
}

void PollWait::wait(int keyFd, int serialFd, int sharingFd, std::optional<int64_t> deadlineNs) {
  pollfd fds[5];
  nfds_t n = 0;
  fds[n++] = pollfd{guard_.wakeFd(), POLLIN, 0};
  const nfds_t keyIndex = keyFd >= 0 ? n : 5;
  if (keyFd >= 0) fds[n++] = pollfd{keyFd, POLLIN, 0};
  if (serialFd >= 0 && serialFd != keyFd) fds[n++] = pollfd{serialFd, POLLIN, 0};
  if (sharingFd >= 0) fds[n++] = pollfd{sharingFd, POLLIN, 0};
  const nfds_t watched = n;
  // A signal between the caller's last check and poll() has already written to the pipe, so
  // poll() returns at once; an EINTR is simply an early return.
  std::optional<timespec> timeout = pollTimeout(clock_.nowNs(), deadlineNs);
  // A deadline already passed needs no timer: the wait only looks.
  if (timeout && (timeout->tv_sec > 0 || timeout->tv_nsec > 0) && timer_ >= 0 &&
      armFor(*deadlineNs, *timeout)) {
    fds[n++] = pollfd{timer_, POLLIN, 0};
    timeout.reset();
  }
  if (readiness_ != nullptr) readiness_->forgetAll();
  const int ready = ppoll(fds, n, timeout ? &*timeout : nullptr, nullptr);
  // A stop or continue is served here, between two steps, whatever woke the wait.
  guard_.serveStopAndContinue();
  if (ready < 0) return;
  if (readiness_ != nullptr) {
    for (nfds_t i = 1; i < watched; ++i) readiness_->record(fds[i].fd, fds[i].revents);
  }
  if (ready == 0) return;
  if (n > watched && (fds[watched].revents & POLLIN)) {
    // The deadline has come: a later wait for it must not take the expiry for a new one.
    uint64_t expiries = 0;
    [[maybe_unused]] const ssize_t r = read(timer_, &expiries, sizeof expiries);
    armedFor_.reset();
  }
  if (fds[0].revents & POLLIN) guard_.drainWake();
  if (keyIndex < n && (fds[keyIndex].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // Otherwise every later poll() would return at once: the program has lost its operator.
    keyboardGone_ = true;
  }
}

bool PollWait::terminationRequested() {
  return keyboardGone_ || guard_.terminationRequested();
}

}  // namespace quillon
