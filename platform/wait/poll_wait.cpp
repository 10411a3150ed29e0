#include "platform/wait/poll_wait.hpp"

#include <poll.h>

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

void PollWait::wait(int keyFd, int serialFd, int sharingFd, std::optional<int64_t> deadlineNs) {
  pollfd fds[3];
  nfds_t n = 0;
  const nfds_t keyIndex = keyFd >= 0 ? n : 3;
  if (keyFd >= 0) fds[n++] = pollfd{keyFd, POLLIN, 0};
  if (serialFd >= 0 && serialFd != keyFd) fds[n++] = pollfd{serialFd, POLLIN, 0};
  if (sharingFd >= 0) fds[n++] = pollfd{sharingFd, POLLIN, 0};
  const std::optional<timespec> timeout = pollTimeout(clock_.nowNs(), deadlineNs);
  if (readiness_ != nullptr) readiness_->forgetAll();
  // The guard's signals are let in here alone: one that came after the caller's last look at the
  // flags is pending, and is taken at ppoll()'s entry, which it ends (EINTR: an early return).
  const int ready = ppoll(fds, n, timeout ? &*timeout : nullptr, &guard_.waitMask());
  // A stop or continue is served here, between two steps, whatever woke the wait.
  guard_.serveStopAndContinue();
  if (ready < 0) return;
  if (readiness_ != nullptr) {
    for (nfds_t i = 0; i < n; ++i) readiness_->record(fds[i].fd, fds[i].revents);
  }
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
