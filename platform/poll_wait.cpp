#include "platform/poll_wait.hpp"

#include <poll.h>

#include <climits>

namespace quillon {

int pollTimeoutMs(int64_t nowNs, std::optional<int64_t> deadlineNs) {
  if (!deadlineNs) return -1;
  if (*deadlineNs <= nowNs) return 0;
  // Differences too large to subtract, or longer than poll() can express, wait without limit.
  if (nowNs < 0 && *deadlineNs > INT64_MAX + nowNs) return -1;
  const int64_t remaining = *deadlineNs - nowNs;
  const int64_t ms = remaining / 1'000'000 + (remaining % 1'000'000 != 0 ? 1 : 0);
  return ms > INT_MAX ? -1 : static_cast<int>(ms);
}

void PollWait::wait(int keyFd, int serialFd, std::optional<int64_t> deadlineNs) {
  pollfd fds[3];
  nfds_t n = 0;
  fds[n++] = pollfd{guard_.wakeFd(), POLLIN, 0};
  const nfds_t keyIndex = keyFd >= 0 ? n : 3;
  if (keyFd >= 0) fds[n++] = pollfd{keyFd, POLLIN, 0};
  if (serialFd >= 0 && serialFd != keyFd) fds[n++] = pollfd{serialFd, POLLIN, 0};
  // A signal between the caller's last check and poll() has already written to the pipe, so
  // poll() returns at once; an EINTR is simply an early return.
  const int ready = poll(fds, n, pollTimeoutMs(clock_.nowNs(), deadlineNs));
  if (ready <= 0) return;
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
