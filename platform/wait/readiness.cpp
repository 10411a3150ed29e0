#include "platform/wait/readiness.hpp"

#include <poll.h>

namespace quillon {

void Readiness::record(int fd, short revents) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    set(fd, Seen::kHangUp);
  } else {
    set(fd, (revents & POLLIN) ? Seen::kReadable : Seen::kQuiet);
  }
}

Readiness::Seen Readiness::seen(int fd) const {
  if (fd < 0) return Seen::kUnknown;
  for (const Entry& e : entries_) {
    if (e.fd == fd) return e.seen;
  }
  return Seen::kUnknown;
}

void Readiness::set(int fd, Seen seen) {
  if (fd < 0) return;
  Entry* free = nullptr;
  for (Entry& e : entries_) {
    if (e.fd == fd) {
      e.seen = seen;
      return;
    }
    if (free == nullptr && e.seen == Seen::kUnknown) free = &e;
  }
  // Unknown needs no entry; a table that is full forgets what it cannot hold.
  if (free != nullptr && seen != Seen::kUnknown) *free = Entry{fd, seen};
}

}  // namespace quillon
