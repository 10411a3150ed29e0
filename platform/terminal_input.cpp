#include "platform/terminal_input.hpp"

#include <poll.h>
#include <unistd.h>

namespace quillon {

size_t StdinKeyInput::read(uint8_t* buf, size_t max) {
  if (max == 0) return 0;
  // Asking poll() first keeps the read from blocking; a terminal in raw mode then returns what
  // has arrived.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return 0;
  const ssize_t n = ::read(fd_, buf, max);
  // End of input and read errors (a hung-up terminal) read as nothing; the wait reports the
  // lost keyboard.
  return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace quillon
