#pragma once
// The radio bus on a POSIX terminal device (a UART, a USB adapter or a pseudo-terminal).
// It only moves bytes: raw 8N1 at the speed it is given (1200 baud unless told), exclusive,
// non-blocking, with a bounded receive buffer that fillReceiveBuffer() fills from the device
// and read() empties.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.hpp"
#include "platform/serial/line_speed.hpp"
#include "platform/serial/port_advice.hpp"
#include "platform/serial/uucp_lock.hpp"
#include "platform/wait/readiness.hpp"

namespace quillon {

class PosixSerialPort : public SerialPort {
 public:
  static constexpr size_t kBufferSize = 4096;
  static constexpr int kWriteTimeoutMs = 2000;

  // Whether a device is a pseudo-terminal, whose other end is its peer's by design.
  using PseudoTerminalTest = bool (*)(const std::string& devicePath);

  // writeTimeoutMs bounds how long one write() may wait for the device to take its bytes. With
  // readiness (filled by the PollWait that watches the port), fillReceiveBuffer() reads only what
  // the last wait found and learns a hang-up from it.
  explicit PosixSerialPort(int writeTimeoutMs = kWriteTimeoutMs,
                           PseudoTerminalTest pseudoTerminal = isPseudoTerminal,
                           Readiness* readiness = nullptr);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // 68 when the device is missing, busy, locked by another program, open in another process
  // (a serial device, not a pseudo-terminal), not a terminal, or the program's own terminal
  // (never opened then); 70 when the user may not open it. The path may be a symbolic link
  // (/dev/serial/by-id/...). Besides the descriptor locks, the port takes the LCK..<device> file of
  // the lock directory (lockDirectory()) when that directory lets it.
  void open(const std::string& path, Location loc) override;
  // The speed the next open() sets, one of kLineSpeeds (platform/serial/line_speed.hpp).
  void setLineSpeed(int lineSpeed) { lineSpeed_ = lineSpeed; }
  // Releases the device and its lock file, and forgets buffered bytes and a latched fault.
  // A pseudo-terminal's descriptor is kept, unused, until the next open(): a pseudo-terminal
  // whose other side has gone never comes back, and while it is held the system cannot give its
  // number (its /dev/pts path) to a new one, which another program's terminal would be. The
  // reopen then finds the path gone instead of taking that terminal over.
  void close() override;
  // Who holds the device, or which group may use it, after a failed open().
  std::string openAdvice() const override { return advice_; }
  bool isOpen() const override { return fd_ >= 0; }
  // -1 once a fault is latched (the descriptor has nothing more to give) and while the buffer
  // is full (nothing would be read), so a poll() on it never spins.
  int fd() const override;
  bool fillReceiveBuffer() override;
  size_t read(uint8_t* buf, size_t max, Location loc) override;
  // A latched fault counts as one byte waiting: the reader, which reads only when something
  // waits, must meet the error even when the device went away with nothing buffered.
  size_t waiting() const override {
    return fault_ != Fault::kNone && buffered() == 0 ? 1 : buffered();
  }
  std::span<const uint8_t> peek() const override;
  void skip(size_t n) override;
  // 24 when the device does not take the bytes in time; 57 when it fails or has hung up.
  void write(std::span<const uint8_t> bytes, Location loc) override;

 private:
  enum class Fault { kNone, kLineError, kHangUp };
  struct LineCounts {
    int frame = 0, overrun = 0, brk = 0;
  };

  size_t buffered() const { return end_ - begin_; }
  // Nothing buffered.
  void dropBuffered() { begin_ = end_ = 0; }
  bool readLineCounts(LineCounts& out) const;
  // Only with the counts of the open read (haveCounts_).
  bool lineCountsRose() const;
  void latch(Fault f) {
    if (fault_ == Fault::kNone) fault_ = f;
  }

  // Refused with advice when the device is taken; throws.
  [[noreturn]] void refuse(const std::string& advice, int number, Location loc);

  // What every wake-up reads stands together at the front, the receive buffer last: after a
  // sleep between two bytes each line read is likely a cache miss, and the buffer's 4 KB would
  // otherwise put the rest a page away.
  int fd_ = -1;
  Fault fault_ = Fault::kNone;
  bool haveCounts_ = false;
  Readiness* readiness_;
  // The receive buffer: bytes [begin_, end_) of store_, read into in place. Emptied, it starts
  // again at the front, so a byte a wake-up always lands on the same line.
  size_t begin_ = 0, end_ = 0;
  int writeTimeoutMs_;
  int lineSpeed_ = kDefaultLineSpeed;
  PseudoTerminalTest pseudoTerminal_;
  std::string lastOpened_;    // the path of the last successful open() of the run
  bool holdOnClose_ = false;  // the open device is a pseudo-terminal
  int heldPty_ = -1;          // the pseudo-terminal closed last, until the next open()
  LineCounts countsAtOpen_;
  UucpLock lock_;
  std::string advice_;
  std::array<uint8_t, kBufferSize> store_{};
};

}  // namespace quillon
