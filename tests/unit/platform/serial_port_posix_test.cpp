// The serial port against a real pseudo-terminal: the test holds the master side, the port opens
// the slave's path as it would open /dev/ttyS0.
#include "platform/serial/serial_port_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/terminal_guard.hpp"
#include "platform/wait/poll_wait.hpp"
#include "platform/wait/readiness.hpp"
#include "unit/platform/failure_number.hpp"
#include "unit/platform/live_process.hpp"

namespace quillon {
namespace {

using test::failureNumber;
using test::kStep;

constexpr int kArrivalMs = 2000;  // an upper bound for bytes to cross the pty, never a sleep

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
  }
  ~Pty() { hangUp(); }
  void hangUp() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void send(const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<uint8_t> receive(size_t count) const {
    std::vector<uint8_t> got;
    while (got.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, kArrivalMs) <= 0) break;
      uint8_t buf[256];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  int master = -1;
  std::string path;
};

int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// Drains until `count` bytes are buffered or nothing more comes.
void awaitBytes(PosixSerialPort& port, size_t count) {
  while (port.waiting() < count) {
    pollfd p{port.fd(), POLLIN, 0};
    if (p.fd < 0 || poll(&p, 1, kArrivalMs) <= 0) return;
    port.fillReceiveBuffer();
  }
}
class SerialPortOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty.master, 0);
    ASSERT_FALSE(pty.path.empty());
    port.open(pty.path, kStep);
  }
  Pty pty;
  PosixSerialPort port;
};

TEST_F(SerialPortOnPty, BytesFromTheBusArriveUnchangedThroughDrainAndRead) {
  // CR, LF, XON, XOFF, ^C, DEL and 0xFF would all be eaten or changed by a cooked terminal.
  const std::vector<uint8_t> frame = {0xFE, 0xFE, 0xE0, 0x0D, 0x0A, 0x11, 0x13,
                                      0x03, 0x7F, 0x00, 0xFF, 0x1C, 0xFD};
  pty.send(frame);
  awaitBytes(port, frame.size());
  ASSERT_EQ(port.waiting(), frame.size());

  std::vector<uint8_t> got(300);
  // Reads take at most what is asked for, in arrival order.
  EXPECT_EQ(port.read(got.data(), 4, kStep), 4u);
  EXPECT_EQ(port.read(got.data() + 4, 255, kStep), frame.size() - 4);
  got.resize(frame.size());
  EXPECT_EQ(got, frame);
  EXPECT_EQ(port.waiting(), 0u);
  EXPECT_FALSE(port.fillReceiveBuffer());  // nothing new
}

TEST_F(SerialPortOnPty, BytesWrittenReachTheBusUnchanged) {
  const std::vector<uint8_t> frame = {0xFE, 0xFE, 0x04, 0xE0, 0x0A, 0x0D, 0x11, 0x00, 0xFD};
  port.write(frame, kStep);
  EXPECT_EQ(pty.receive(frame.size()), frame);
}

TEST_F(SerialPortOnPty, LineSettingsAreRaw1200EightNoneOneWithoutFlowControl) {
  termios t{};
  ASSERT_EQ(tcgetattr(port.fd(), &t), 0);
  EXPECT_EQ(cfgetispeed(&t), B1200);
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INPCK | IGNBRK | BRKINT | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(SerialPortSpeed, TheLineSpeedGivenIsTheDevicesSpeedBothWays) {
  const std::pair<int, speed_t> cases[] = {
      {300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
  };
  for (const auto& [lineSpeed, code] : cases) {
    Pty pty;
    PosixSerialPort port;
    port.setLineSpeed(lineSpeed);
    port.open(pty.path, kStep);
    termios t{};
    ASSERT_EQ(tcgetattr(port.fd(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), code) << lineSpeed;
    EXPECT_EQ(cfgetospeed(&t), code) << lineSpeed;
  }
}

TEST_F(SerialPortOnPty, SecondOpenOfTheSamePortIsRefusedAndLeavesTheFirstWorking) {
  PosixSerialPort other;
  const int before = openDescriptors();
  EXPECT_EQ(failureNumber([&] { other.open(pty.path, kStep); }), 68);
  EXPECT_EQ(openDescriptors(), before);  // the refused descriptor was closed again
  EXPECT_FALSE(other.isOpen());
  EXPECT_EQ(other.fd(), -1);
#ifdef TIOCGEXCL
  // Root's open goes through the exclusive one; the refusal leaves it the first port's.
  int exclusive = 0;
  ASSERT_EQ(ioctl(port.fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0) << "the refused open made the port shared";
#endif

  pty.send({0x42});
  awaitBytes(port, 1);
  EXPECT_EQ(port.waiting(), 1u);
}

// The way back after a time-out: the same pseudo-terminal, still there, opened again. What close()
// kept of it goes at that open, and keeps neither the lock nor the bytes from the new descriptor.
TEST_F(SerialPortOnPty, AClosedPseudoTerminalStillThereOpensAgainWithNothingLeftOver) {
  const int open = openDescriptors();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    port.close();
    port.open(pty.path, kStep);
    EXPECT_EQ(openDescriptors(), open);
    pty.send({0x42});
    awaitBytes(port, 1);
    uint8_t buf[4];
    EXPECT_EQ(port.read(buf, sizeof buf, kStep), 1u);
  }
  PosixSerialPort other;
  EXPECT_EQ(failureNumber([&] { other.open(pty.path, kStep); }), 68) << "still exclusive";
}

TEST_F(SerialPortOnPty, HangUpIsAnIoErrorAtEveryReadUntilReopened) {
  pty.send({0xFE, 0xFE});
  awaitBytes(port, 2);
  pty.hangUp();

  pollfd p{port.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kArrivalMs), 1);
  EXPECT_TRUE(port.fillReceiveBuffer());   // once, so the reception handler meets the error
  EXPECT_FALSE(port.fillReceiveBuffer());  // and not again
  EXPECT_EQ(port.fd(), -1);                // nothing left to poll
  EXPECT_TRUE(port.isOpen());
  uint8_t buf[16];
  EXPECT_EQ(failureNumber([&] { port.read(buf, sizeof buf, kStep); }), 57);
  EXPECT_EQ(failureNumber([&] { port.read(buf, sizeof buf, kStep); }), 57);
  EXPECT_EQ(failureNumber([&] { port.write(std::vector<uint8_t>{0xFD}, kStep); }), 57);

  port.close();
  EXPECT_FALSE(port.isOpen());
  Pty fresh;
  port.open(fresh.path, kStep);
  EXPECT_EQ(port.read(buf, sizeof buf, kStep), 0u);
  fresh.send({0xFD});
  awaitBytes(port, 1);
  EXPECT_EQ(port.read(buf, sizeof buf, kStep), 1u);
  EXPECT_EQ(buf[0], 0xFD);
}

TEST_F(SerialPortOnPty, HangUpWithNothingBufferedStillShowsSomethingToRead) {
  pty.hangUp();
  pollfd p{port.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kArrivalMs), 1);
  EXPECT_TRUE(port.fillReceiveBuffer());
  // A reader that reads only what waits still gets to the error.
  EXPECT_GE(port.waiting(), 1u);
  uint8_t buf[16];
  EXPECT_EQ(failureNumber([&] { port.read(buf, sizeof buf, kStep); }), 57);
  port.close();
  EXPECT_EQ(port.waiting(), 0u);
}

TEST_F(SerialPortOnPty, ReceiveBufferStopsAtItsSizeAndTheDeviceKeepsTheRest) {
  // Sent in pieces the pseudo-terminal's own input buffer can hold.
  const size_t total = PosixSerialPort::kBufferSize + 1000;
  std::vector<uint8_t> all(total);
  for (size_t i = 0; i < total; ++i) all[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> got;
  size_t sent = 0;
  while (sent < total) {
    const size_t n = std::min<size_t>(1024, total - sent);
    pty.send(std::vector<uint8_t>(all.begin() + sent, all.begin() + sent + n));
    sent += n;
    awaitBytes(port, std::min(sent, PosixSerialPort::kBufferSize));
    if (port.waiting() == PosixSerialPort::kBufferSize) break;
  }
  ASSERT_EQ(port.waiting(), PosixSerialPort::kBufferSize);
  EXPECT_EQ(port.fd(), -1);                // full: no reason to wake up for the device
  EXPECT_FALSE(port.fillReceiveBuffer());  // and nothing is taken from it

  // Part of it taken: the rest moves up to make room for what the device still holds.
  std::vector<uint8_t> buf(PosixSerialPort::kBufferSize);
  ASSERT_EQ(port.read(buf.data(), 1000, kStep), 1000u);
  got.insert(got.end(), buf.begin(), buf.begin() + 1000);
  EXPECT_GE(port.fd(), 0);
  while (sent < total) {
    const size_t n = std::min<size_t>(1024, total - sent);
    pty.send(std::vector<uint8_t>(all.begin() + sent, all.begin() + sent + n));
    sent += n;
  }
  awaitBytes(port, total - got.size());
  const size_t rest = port.read(buf.data(), buf.size(), kStep);
  got.insert(got.end(), buf.begin(), buf.begin() + rest);
  EXPECT_EQ(got, all);  // nothing lost, nothing out of order
}

TEST_F(SerialPortOnPty, WriteThatTheDeviceDoesNotTakeInTimeIsATimeOut) {
  PosixSerialPort impatient(0);
  Pty stalled;
  impatient.open(stalled.path, kStep);
  // Nobody reads the master, so its buffer fills and the write cannot finish.
  const std::vector<uint8_t> flood(1 << 20, 0x55);
  EXPECT_EQ(failureNumber([&] { impatient.write(flood, kStep); }), 24);
}

TEST(SerialPortOpen, MissingOrUnsuitableDevicesAreUnavailable) {
  char dir[] = "/tmp/quillon-serial-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string plainFile = std::string(dir) + "/not-a-tty";
  FILE* f = fopen(plainFile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);

  // Others having a device of another kind open sends nobody away: it is no port at all.
  const test::LiveProcess nullHolder("/dev/null");
  ASSERT_EQ(nullHolder.comm(), "cat\n");
  for (const std::string& path :
       {std::string(dir) + "/ttyS9", plainFile, std::string(dir), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    PosixSerialPort port;
    const int before = openDescriptors();
    EXPECT_EQ(failureNumber([&] { port.open(path, kStep); }), 68);
    EXPECT_EQ(port.openAdvice(), "");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.fd(), -1);
  }
  unlink(plainFile.c_str());
  rmdir(dir);
}

TEST(SerialPortOpen, DeviceTheUserMayNotOpenIsPermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  char dir[] = "/tmp/quillon-serial-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string locked = std::string(dir) + "/ttyUSB0";
  FILE* f = fopen(locked.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  chmod(locked.c_str(), 0);
  PosixSerialPort port;
  EXPECT_EQ(failureNumber([&] { port.open(locked, kStep); }), 70);
  unlink(locked.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

struct StillClock : MonotonicClock {
  int64_t nowNs() override { return 0; }
};

// The port as the program reads it: only after a wait that watched it, learning from that
// wait what there is to read and whether the device hung up.
class SerialPortBehindWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty.master, 0);
    port.open(pty.path, kStep);
  }
  void waitForPort() { wait.wait(-1, port.fd(), kArrivalMs * 1'000'000LL); }
  Pty pty;
  Readiness readiness;
  PosixSerialPort port{PosixSerialPort::kWriteTimeoutMs, isPseudoTerminal, &readiness};
  TerminalGuard guard{-1, -1};
  StillClock clock;
  PollWait wait{guard, clock, &readiness};
};

TEST_F(SerialPortBehindWaits, BytesThatCameAfterAWaitAreReadAfterTheNext) {
  std::vector<uint8_t> got(64);
  size_t have = 0;
  pty.send({0xFE, 0xFE, 0x1E});
  waitForPort();
  EXPECT_TRUE(port.fillReceiveBuffer());
  have += port.read(got.data(), 64, kStep);
  // Taken without a wait in between: the port was found dry and is not asked again...
  pty.send({0xE0, 0x03});
  EXPECT_FALSE(port.fillReceiveBuffer());
  // ...but nothing is lost: the next wait sees the bytes.
  waitForPort();
  EXPECT_TRUE(port.fillReceiveBuffer());
  have += port.read(got.data() + have, 64, kStep);
  got.resize(have);
  EXPECT_EQ(got, (std::vector<uint8_t>{0xFE, 0xFE, 0x1E, 0xE0, 0x03}));
}

TEST_F(SerialPortBehindWaits, AHangUpTheWaitSawIsAnIoErrorEvenWithBytesBuffered) {
  pty.send({0xFE});
  waitForPort();
  ASSERT_TRUE(port.fillReceiveBuffer());
  pty.hangUp();
  waitForPort();
  EXPECT_TRUE(port.fillReceiveBuffer());
  EXPECT_EQ(port.fd(), -1);
  uint8_t buf[16];
  EXPECT_EQ(failureNumber([&] { port.read(buf, sizeof buf, kStep); }), 57);
}

}  // namespace
}  // namespace quillon
