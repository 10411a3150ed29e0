#pragma once
// What the last poll() saw of each descriptor it watched, so that the readers need not ask the
// kernel again after every wake-up: a descriptor found quiet is not read until the next wait, one
// found hung up is told so. Written by PollWait, read by the keyboard, the serial port and the
// rig-sharing server. A wait that does not watch a descriptor makes it unknown again (the reader
// then asks for itself).

#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillon {

// Asked and told at every wake-up by the wait and each reader, so all of it is inline: a few
// compares on one small table.
class Readiness {
 public:
  enum class Seen : uint8_t { kUnknown, kQuiet, kReadable, kHangUp };

  // Everything unknown: a wait is about to begin.
  void forgetAll() { entries_.fill(Entry{}); }
  // What one poll() returned for each of its descriptors (all different, at most three), in
  // place of everything known before.
  void recordAll(const pollfd* fds, size_t n) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      entries_[i] = i < n ? Entry{fds[i].fd, seenIn(fds[i].revents)} : Entry{};
    }
  }
  Seen seen(int fd) const {
    if (fd < 0) return Seen::kUnknown;
    for (const Entry& e : entries_) {
      if (e.fd == fd) return e.seen;
    }
    return Seen::kUnknown;
  }
  // The reader took everything fd had: quiet until the next wait.
  void drained(int fd) { set(fd, Seen::kQuiet); }
  // The reader cannot tell: ask the kernel next time.
  void forget(int fd) { set(fd, Seen::kUnknown); }

 private:
  struct Entry {
    int fd = -1;
    Seen seen = Seen::kUnknown;
  };
  static Seen seenIn(short revents) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) return Seen::kHangUp;
    return (revents & POLLIN) ? Seen::kReadable : Seen::kQuiet;
  }
  void set(int fd, Seen seen) {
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

  // The keyboard, the serial port and the rig-sharing set.
  std::array<Entry, 3> entries_{};
};

}  // namespace quillon
