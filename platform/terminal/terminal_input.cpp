#include "platform/terminal/terminal_input.hpp"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace quillon {

size_t StdinKeyInput::read(uint8_t* buf, size_t max) {
  if (max == 0) return 0;
  if (gone_) return 0;
  const Readiness::Seen seen =
      readiness_ != nullptr ? readiness_->seen(fd_) : Readiness::Seen::kUnknown;
  // The last wait found nothing to read: nothing is asked until the next one.
  if (seen == Readiness::Seen::kQuiet) return 0;
  if (seen == Readiness::Seen::kUnknown) {
    // Asking poll() first keeps the read from blocking; a terminal in raw mode then returns
    // what has arrived.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return 0;
    if (p.revents & POLLNVAL) {
      gone_ = true;
      return 0;
    }
    // A hang-up or error is read too: the read tells it from bytes still waiting.
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return 0;
  }
  const ssize_t n = ::read(fd_, buf, max);
  if (readiness_ != nullptr) {
    // A short read took everything; after a full one more may wait, and only poll() can say
    // so without blocking.
    if (n >= 0 && static_cast<size_t>(n) < max) {
      readiness_->drained(fd_);
    } else {
      readiness_->forget(fd_);
    }
  }
  if (n > 0) return static_cast<size_t>(n);
  // Readable but nothing to read is the end of input, and a failed read a hung-up terminal:
  // either way every later poll() would return at once, so the keyboard counts as gone.
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) gone_ = true;
  return 0;
}

std::optional<int64_t> escDelayNs(const char* value) {
  constexpr long kMaxMs = 10'000;
  if (value == nullptr || *value < '0' || *value > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0') return std::nullopt;
  const long capped = errno == ERANGE ? kMaxMs : std::min(ms, kMaxMs);
  return static_cast<int64_t>(capped) * 1'000'000;
}

}  // namespace quillon
