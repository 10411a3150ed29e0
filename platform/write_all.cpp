/*
 * Writes all the bytes to a descriptor, sleeping in poll() only when write() would block, so the
 * time limit holds only for a non-blocking descriptor.
 */
#include "platform/write_all.hpp"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace quillon {

int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

WriteOutcome writeAllWithin(int fd, std::string_view bytes, int timeoutMs, WriteLimit limit) {
  using End = WriteOutcome::End;
  int64_t deadline = monotonicMs() + timeoutMs;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // Progress restarts the wait: with 500 ms, bytes accepted at 400 move the deadline to 900.
      // Otherwise the first deadline covers the whole call.
      if (limit == WriteLimit::kBetweenProgress) deadline = monotonicMs() + timeoutMs;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int64_t left = deadline - monotonicMs();
      if (left <= 0) return {End::kTimedOut};
      pollfd p{fd, POLLOUT, 0};
      // A timeout or EINTR here falls through to one more write() before the deadline is checked
      // again.
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return {End::kHungUp};
      continue;
    }
    return {End::kFailed, n < 0 ? errno : 0};
  }
  return {End::kDone};
}

}  // namespace quillon
