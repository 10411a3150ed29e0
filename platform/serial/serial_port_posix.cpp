#include "platform/serial/serial_port_posix.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include "platform/serial/com_ports.hpp"
#include "platform/serial/port_advice.hpp"
#include "platform/write_all.hpp"

namespace quillon {

namespace {

// Closes a descriptor on every way out of open() except success.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ < 0) return;
    // Whoever else holds the device open must not be locked out by our failed attempt; an
    // exclusive open of theirs (root opens through it) is theirs to keep.
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  // The device was made exclusive through this descriptor.
  void madeExclusive() { exclusive_ = true; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
  bool exclusive_ = false;
};

// Lets go of the lock file on every way out of open() except success.
class LockGuard {
 public:
  explicit LockGuard(UucpLock& lock) : lock_(&lock) {}
  ~LockGuard() {
    if (lock_ != nullptr) lock_->release();
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  void keep() { lock_ = nullptr; }

 private:
  UucpLock* lock_;
};

int openErrorNumber(int e) {
  if (e == EACCES || e == EPERM) return err::kPermissionDenied;
  // Missing (ENOENT, ENODEV, ENXIO), busy (EBUSY), not a terminal and the rest: the port is not
  // there for us.
  return err::kDeviceUnavailable;
}

speed_t speedCode(int lineSpeed) {
  switch (lineSpeed) {
    case 300:
      return B300;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B1200;
  }
}

// Raw 8N1 with every flag that matters spelled out, so nothing left over from the device's
// previous user (a getty, a modem program) survives.
void makeRaw(termios& t, int lineSpeed) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                      IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
#ifdef IUCLC
  t.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONOCR | ONLRET);
  t.c_lflag &=
      ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CRTSCTS
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speedCode(lineSpeed));
  cfsetospeed(&t, speedCode(lineSpeed));
}

// Pseudo-terminals and some adapters have no modem lines; that is not a fault.
bool modemLine(int fd, unsigned long request, int bits) {
  if (ioctl(fd, request, &bits) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

}  // namespace

PosixSerialPort::PosixSerialPort(int writeTimeoutMs, PseudoTerminalTest pseudoTerminal,
                                 Readiness* readiness)
    : readiness_(readiness), writeTimeoutMs_(writeTimeoutMs), pseudoTerminal_(pseudoTerminal) {}

void PosixSerialPort::refuse(const std::string& advice, int number, Location loc) {
  advice_ = advice;
  throw Failure{number, loc};
}

PosixSerialPort::~PosixSerialPort() {
  close();
  if (heldPty_ >= 0) ::close(heldPty_);
}

void PosixSerialPort::open(const std::string& path, Location loc) {
  close();
  // Only now, whichever way this ends, may the pseudo-terminal closed before go: its number is
  // free from then on.
  const struct HeldRelease {
    int fd;
    ~HeldRelease() {
      if (fd >= 0) ::close(fd);
    }
  } held{std::exchange(heldPty_, -1)};
  advice_.clear();
  // A /dev/serial/by-id/... link and the device it names are one port: the lock is named after
  // the device, as every other program names it.
  const std::string variable = comPortVariable(path);
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    const int e = errno;
    // The device this path led to earlier in the run, or the one a link still names, is gone:
    // an interface unplugged.
    struct stat st {};
    const bool danglingLink = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (e == ENOENT && (path == lastOpened_ || danglingLink)) {
      refuse(goneAdvice(path), err::kDeviceUnavailable, loc);
    }
    throw Failure{openErrorNumber(e), loc};
  }
  const std::string device = resolved;
  const pid_t self = ::getpid();
  // Before anything touches it: taking it would make the screen's terminal raw and exclusive.
  if (isOwnTerminal(device)) {
    refuse(ownTerminalAdvice(device, variable), err::kDeviceUnavailable, loc);
  }

  // Before open(): opening may already pulse DTR on a port someone else is using.
  if (lock_.acquire(lockDirectory(), device, self) == UucpLock::Outcome::kHeld) {
    if (lock_.holderPid() > 0) {
      refuse(inUseAdvice(device, PortHolder{lock_.holderPid(), lock_.holderName()}, variable),
             err::kDeviceUnavailable, loc);
    }
    const std::optional<PortHolder> holder = findDeviceHolder(device, self);
    refuse(holder ? inUseAdvice(device, holder, variable)
                  : lockFileAdvice(device, lock_.holderFile(), variable),
           err::kDeviceUnavailable, loc);
  }
  LockGuard lockGuard(lock_);

  // A program that takes neither lock file nor exclusive open (or runs as root, which TIOCEXCL
  // does not bind) would share the bus unseen: a serial device someone else has open is taken.
  // Looked for before open(), which raises DTR and RTS even on a line already open. Whoever has
  // a device of another kind open (/dev/null, a file) says nothing about it: that is no port.
  const bool pseudoTerminal = pseudoTerminal_(device);
  if (!pseudoTerminal && maybeTerminal(device)) {
    if (const std::optional<PortHolder> holder = findDeviceHolder(device, self)) {
      refuse(inUseAdvice(device, holder, variable), err::kDeviceUnavailable, loc);
    }
  }

  int raw;
  do {
    raw = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    const int e = errno;
    if (e == EACCES || e == EPERM) {
      if (const std::optional<DeviceAccess> access = deviceAccess(device)) {
        advice_ = permissionAdvice(device, *access);
      }
    } else if (e == EBUSY) {
      // Another program has made the device exclusive (TIOCEXCL).
      advice_ = inUseAdvice(device, findDeviceHolder(device, self), variable);
    } else if (e == ENOENT && path == lastOpened_) {
      advice_ = goneAdvice(path);
    }
    throw Failure{openErrorNumber(e), loc};
  }
  FdGuard fd(raw);
  if (!isatty(fd.get())) throw Failure{err::kDeviceUnavailable, loc};

  // flock keeps out a second Quillon and lock-aware programs; TIOCEXCL refuses any further
  // open() of the device to everyone but root.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    refuse(inUseAdvice(device, findDeviceHolder(device, self), variable), err::kDeviceUnavailable,
           loc);
  }
  if (ioctl(fd.get(), TIOCEXCL) != 0) throw Failure{err::kDeviceUnavailable, loc};
  fd.madeExclusive();

  termios t{};
  if (tcgetattr(fd.get(), &t) != 0) throw Failure{err::kDeviceUnavailable, loc};
  makeRaw(t, lineSpeed_);
  if (tcsetattr(fd.get(), TCSANOW, &t) != 0) throw Failure{err::kDeviceUnavailable, loc};

  // The level converter may draw its power from DTR; RTS stays low.
  if (!modemLine(fd.get(), TIOCMBIS, TIOCM_DTR) || !modemLine(fd.get(), TIOCMBIC, TIOCM_RTS)) {
    throw Failure{err::kDeviceUnavailable, loc};
  }
  // Bytes that reached the device before we took it belong to nobody.
  tcflush(fd.get(), TCIFLUSH);

  fd_ = fd.release();
  // What a wait saw of an earlier device under the same number says nothing about this one.
  if (readiness_ != nullptr) readiness_->forget(fd_);
  lockGuard.keep();
  lastOpened_ = path;
  holdOnClose_ = pseudoTerminal;
  dropBuffered();
  fault_ = Fault::kNone;
  haveCounts_ = readLineCounts(countsAtOpen_);
}

void PosixSerialPort::close() {
  if (fd_ >= 0 && readiness_ != nullptr) readiness_->forget(fd_);
  if (fd_ >= 0) {
    ioctl(fd_, TIOCNXCL);
    if (holdOnClose_) {
      // Let go of it but keep its number: open() releases it.
      flock(fd_, LOCK_UN);
      if (heldPty_ >= 0) ::close(heldPty_);
      heldPty_ = fd_;
    } else {
      ::close(fd_);
    }
  }
  fd_ = -1;
  holdOnClose_ = false;
  lock_.release();
  dropBuffered();
  fault_ = Fault::kNone;
  haveCounts_ = false;
  countsAtOpen_ = {};
}

int PosixSerialPort::fd() const {
  if (fd_ < 0 || fault_ != Fault::kNone || buffered() >= kBufferSize) return -1;
  return fd_;
}

bool PosixSerialPort::readLineCounts(LineCounts& out) const {
#if defined(__linux__) && defined(TIOCGICOUNT)
  serial_icounter_struct c{};
  if (ioctl(fd_, TIOCGICOUNT, &c) != 0) return false;
  out.frame = c.frame;
  out.overrun = c.overrun + c.buf_overrun;
  out.brk = c.brk;
  return true;
#else
  (void)out;
  return false;
#endif
}

bool PosixSerialPort::lineCountsRose() const {
  LineCounts now;
  if (!readLineCounts(now)) return false;
  // Parity is not counted: the bus has none and the port ignores it.
  return now.frame != countsAtOpen_.frame || now.overrun != countsAtOpen_.overrun ||
         now.brk != countsAtOpen_.brk;
}

bool PosixSerialPort::fillReceiveBuffer() {
  if (fd_ < 0 || fault_ != Fault::kNone) return false;
  // After a wait that watched the port, its own events say whether there is anything to read
  // and whether the device hung up: a wake-up then costs one read, not a read, a read of
  // nothing and a poll.
  const Readiness::Seen seen =
      readiness_ != nullptr ? readiness_->seen(fd_) : Readiness::Seen::kUnknown;
  if (seen == Readiness::Seen::kQuiet) return false;
  bool arrived = false;
  bool dry = false;      // a read came back short or empty-handed: nothing more waits
  bool nothing = false;  // a read of 0 bytes
  constexpr size_t kReadMax = 512;
  while (buffered() < kBufferSize) {
    if (end_ == kBufferSize) {
      // What is left moves to the front to make room behind it.
      std::memmove(store_.data(), store_.data() + begin_, buffered());
      end_ -= begin_;
      begin_ = 0;
    }
    const size_t room = std::min(kReadMax, kBufferSize - end_);
    const ssize_t n = ::read(fd_, store_.data() + end_, room);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      arrived = true;
      if (static_cast<size_t>(n) < room && seen == Readiness::Seen::kReadable) {
        dry = true;
        break;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // With VMIN and VTIME 0 a terminal reads 0 bytes both when nothing waits and after a
    // hang-up; the poll below tells the two apart.
    if (n == 0) {
      nothing = true;
      break;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      dry = true;
      break;
    }
    // EIO, ENXIO: the device is gone.
    latch(Fault::kHangUp);
    break;
  }
  if (fault_ == Fault::kNone && seen == Readiness::Seen::kHangUp) latch(Fault::kHangUp);
  if (fault_ == Fault::kNone && (seen == Readiness::Seen::kUnknown || nothing)) {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
      r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) latch(Fault::kHangUp);
    if (nothing) dry = true;
  }
  if (dry && readiness_ != nullptr) readiness_->drained(fd_);
  // A line error comes with a byte (the damaged one, or the NUL of a break).
  if (fault_ == Fault::kNone && arrived && haveCounts_ && lineCountsRose()) {
    latch(Fault::kLineError);
  }
  // A fault just latched counts as an arrival, so the reception handler runs and meets it.
  return arrived || fault_ != Fault::kNone;
}

size_t PosixSerialPort::read(uint8_t* buf, size_t max, Location loc) {
  if (fault_ != Fault::kNone) throw Failure{err::kDeviceIo, loc};
  const size_t n = std::min(max, buffered());
  std::memcpy(buf, store_.data() + begin_, n);
  skip(n);
  return n;
}

std::span<const uint8_t> PosixSerialPort::peek() const {
  if (fault_ != Fault::kNone) return {};
  return {store_.data() + begin_, buffered()};
}

void PosixSerialPort::skip(size_t n) {
  begin_ += std::min(n, buffered());
  if (begin_ == end_) dropBuffered();
}

void PosixSerialPort::write(std::span<const uint8_t> bytes, Location loc) {
  if (fd_ < 0 || fault_ == Fault::kHangUp) throw Failure{err::kDeviceIo, loc};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const WriteOutcome w = writeAllWithin(fd_, text, writeTimeoutMs_, WriteLimit::kInAll);
  switch (w.end) {
    case WriteOutcome::End::kDone:
      return;
    case WriteOutcome::End::kTimedOut:
      throw Failure{err::kDeviceTimeout, loc};
    case WriteOutcome::End::kHungUp:
      latch(Fault::kHangUp);
      throw Failure{err::kDeviceIo, loc};
    case WriteOutcome::End::kFailed:
      if (w.error == EIO || w.error == ENXIO) latch(Fault::kHangUp);
      throw Failure{err::kDeviceIo, loc};
  }
}

}  // namespace quillon
