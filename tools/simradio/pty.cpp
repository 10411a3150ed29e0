/*
 * Opens a pseudo-terminal and sets it to raw mode at 1200 baud, so bytes pass through unchanged.
 * The object owns both descriptors until hangup or destruction closes them.
 */
#include "tools/simradio/pty.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace simradio {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

// The destructor does not run when a constructor throws, so each failure after the first open
// calls hangup itself.
Pty::Pty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    // The close calls in hangup may change errno, which fail reads for its message.
    int saved = errno;
    hangup();
    errno = saved;
    fail("grantpt/unlockpt");
  }
  const char* name = ptsname(master_);
  if (name == nullptr) {
    hangup();
    fail("ptsname");
  }
  slavePath_ = name;
  slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeeper_ < 0) {
    hangup();
    fail("open slave");
  }
  // A bus carries bytes, not lines: no echo by the line discipline, no translation.
  termios tio{};
  if (tcgetattr(slaveKeeper_, &tio) != 0) {
    hangup();
    fail("tcgetattr");
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, B1200);
  cfsetospeed(&tio, B1200);
  if (tcsetattr(slaveKeeper_, TCSANOW, &tio) != 0) {
    hangup();
    fail("tcsetattr");
  }
}

Pty::~Pty() {
  hangup();
}

// Setting -1 makes a second call do nothing, as when the destructor follows an explicit hangup.
void Pty::hangup() {
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  if (master_ >= 0) ::close(master_);
  slaveKeeper_ = -1;
  master_ = -1;
}

}  // namespace simradio
