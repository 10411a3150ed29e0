// The serial port's lock file and its advice, against real pseudo-terminals and a scratch lock
// directory named by QUILLON_LOCK_DIR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/serial/serial_port_posix.hpp"
#include "platform/serial/uucp_lock.hpp"
#include "unit/platform/failure_number.hpp"
#include "unit/platform/live_process.hpp"
#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

using test::failureNumber;
using test::kStep;

// Owns the master side alone; the slave is left for the port under test to open through path. If
// grantpt or unlockpt fails, path stays empty while master stays open, and the destructor still
// closes it.
struct Pty {
  Pty() {
    // O_CLOEXEC keeps the master out of programs the test starts. A copy inherited by one of them
    // would hold the pair open after this struct had closed its own.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string path;
};
class SerialPortLock : public test::ScratchDirectory {
 protected:
  void SetUp() override {
    // The base class goes first because it creates dir_, from which lockDir() is built.
    ScratchDirectory::SetUp();
    ASSERT_TRUE(std::filesystem::create_directory(dir_ / "lock"));
    ::setenv("QUILLON_LOCK_DIR", lockDir().c_str(), 1);
    ASSERT_GE(pty_.master, 0);
  }
  void TearDown() override {
    ::unsetenv("QUILLON_LOCK_DIR");
    // The variable belongs to the whole process, so it is unset before the base class removes the
    // directory it names; a later test would otherwise inherit a path to nothing.
    ScratchDirectory::TearDown();
  }
  std::string lockDir() const { return (dir_ / "lock").string(); }
  // The name comes from the program's own lockFileName(), applied to the device's real path. The
  // tests thus check which device is locked, not how a lock file's name is spelled.
  std::string lockPath() const { return lockDir() + "/" + lockFileName(pty_.path); }
  bool lockExists() const { return std::filesystem::exists(lockPath()); }

  // Built with the fixture, before SetUp() runs, and closed after TearDown(), so the device
  // outlives every use of its path in a test.
  Pty pty_;
};

TEST_F(SerialPortLock, OpenTakesTheLockAndCloseRemovesIt) {
  PosixSerialPort port;
  port.open(pty_.path, kStep);
  ASSERT_TRUE(lockExists());
  EXPECT_EQ(contents(lockPath()), lockFileText(::getpid()));
  port.close();
  EXPECT_FALSE(lockExists());
  port.open(pty_.path, kStep);
  EXPECT_TRUE(lockExists()) << "a re-open after recovery takes it again";
}

TEST_F(SerialPortLock, TheDestructorRemovesIt) {
  {
    // The inner scope ends without a call to close(), so only the destructor can have removed the
    // file.
    PosixSerialPort port;
    port.open(pty_.path, kStep);
    ASSERT_TRUE(lockExists());
  }
  EXPECT_FALSE(lockExists());
}

TEST_F(SerialPortLock, ALinkToTheDeviceLocksTheDeviceItself) {
  // As /dev/serial/by-id/usb-FTDI_...-if00-port0 names /dev/ttyUSB0.
  std::filesystem::create_symlink(pty_.path, dir_ / "usb-FTDI-if00-port0");
  PosixSerialPort port;
  port.open((dir_ / "usb-FTDI-if00-port0").string(), kStep);
  EXPECT_TRUE(lockExists());
  // The entry found in the directory must bear the device's name. A lock named after the link
  // would go unseen by a program that opens the device by its real path.
  EXPECT_EQ(std::filesystem::directory_iterator(lockDir())->path().filename().string(),
            lockFileName(pty_.path));
}

TEST_F(SerialPortLock, ALiveLockRefusesThePortAndNamesItsHolder) {
  // The optional lets the test end the process halfway, with reset(), while the lock file naming
  // it stays in place.
  std::optional<test::LiveProcess> cat(std::in_place);
  const pid_t holder = cat->pid();
  put(lockPath(), lockFileText(holder));

  PosixSerialPort port;
  // A held lock, a missing device and a dangling link all give 68 in these tests; only
  // openAdvice() tells them apart.
  EXPECT_EQ(failureNumber([&] { port.open(pty_.path, kStep); }), 68);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.openAdvice(), pty_.path + " is in use by cat (process " + std::to_string(holder) +
                                   "); end that program, or name another device with QUILLON_COM1");
  EXPECT_EQ(contents(lockPath()), lockFileText(holder)) << "someone else's lock stays";

  cat.reset();
  // Its holder gone, the same lock is stale: the next open takes it.
  port.open(pty_.path, kStep);
  EXPECT_TRUE(port.isOpen());
  EXPECT_EQ(port.openAdvice(), "");
  EXPECT_EQ(contents(lockPath()), lockFileText(::getpid()));
}

TEST_F(SerialPortLock, ALockFileWithoutAProcessIdKeepsThePortAndIsNamed) {
  // With no process id in the file, no holder can be shown to have gone, so the lock counts as
  // held and the advice names the file instead of a program.
  put(lockPath(), "garbage\n");
  PosixSerialPort port;
  EXPECT_EQ(failureNumber([&] { port.open(pty_.path, kStep); }), 68);
  EXPECT_EQ(port.openAdvice(), lockFileAdvice(pty_.path, lockPath(), "QUILLON_COM1"));
  EXPECT_EQ(contents(lockPath()), "garbage\n");
}

// A program that takes no lock and has the device open: on a serial device it is found through
// /proc and the port is refused; the pseudo-terminal test is the one thing made to say "serial".
TEST_F(SerialPortLock, AProgramWithoutALockThatHasTheSerialDeviceOpenIsNamed) {
  test::LiveProcess cat(pty_.path);
  // comm() ends in a newline, which the advice below leaves out: "cat\n" here becomes "cat
  // (process ...".
  ASSERT_EQ(cat.comm(), "cat\n");
  PosixSerialPort serial(PosixSerialPort::kWriteTimeoutMs,
                         [](const std::string&) { return false; });
  EXPECT_EQ(failureNumber([&] { serial.open(pty_.path, kStep); }), 68);
  EXPECT_EQ(serial.openAdvice(),
            pty_.path + " is in use by cat (process " + std::to_string(cat.pid()) +
                "); end that program, or name another device with QUILLON_COM1");
  EXPECT_FALSE(lockExists()) << "a refused port leaves no lock";

  // The same device as the pseudo-terminal it is: the peer on its other side is expected.
  PosixSerialPort pty;
  pty.open(pty_.path, kStep);
  EXPECT_TRUE(pty.isOpen());
}

TEST(PseudoTerminal, IsToldFromOtherDevices) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  EXPECT_TRUE(isPseudoTerminal(pty.path));
  // A character device that is no terminal, and then a path that does not exist: both must answer
  // false, not fail.
  EXPECT_FALSE(isPseudoTerminal("/dev/null"));
  EXPECT_FALSE(isPseudoTerminal("/nonexistent"));
}

// An interface unplugged: the path that opened earlier in the run, or a link left naming
// nothing, says the device went away.
TEST_F(SerialPortLock, ADeviceThatWentAwaySaysSo) {
  // The link can be removed while the pseudo-terminal lives on, which plays the unplugging.
  const std::string link = (dir_ / "com1").string();
  ASSERT_EQ(::symlink(pty_.path.c_str(), link.c_str()), 0);
  PosixSerialPort port;
  port.open(link, kStep);
  port.close();
  ASSERT_EQ(::unlink(link.c_str()), 0);
  // The same object is used again on purpose: that it opened this path before is all that marks
  // the device as gone, since the link itself no longer exists.
  EXPECT_EQ(failureNumber([&] { port.open(link, kStep); }), 68);
  EXPECT_EQ(port.openAdvice(), goneAdvice(link));

  const std::string dangling = (dir_ / "by-id").string();
  ASSERT_EQ(::symlink((dir_ / "ttyUSB9").c_str(), dangling.c_str()), 0);
  // This port has opened nothing yet, so here the dangling link alone has to give the advice.
  PosixSerialPort fresh;
  EXPECT_EQ(failureNumber([&] { fresh.open(dangling, kStep); }), 68);
  EXPECT_EQ(fresh.openAdvice(), goneAdvice(dangling));
  // A name that never was a device has no advice of its own.
  EXPECT_EQ(failureNumber([&] { fresh.open((dir_ / "ttyUSB8").string(), kStep); }), 68);
  EXPECT_EQ(fresh.openAdvice(), "");
}

TEST_F(SerialPortLock, ASecondPortOfTheSameProcessLeavesTheFirstOnesLock) {
  PosixSerialPort first;
  first.open(pty_.path, kStep);
  PosixSerialPort second;
  // The lock file names this very process, so the second port must not take it for its own,
  // neither on refusal nor by removing the file.
  EXPECT_EQ(failureNumber([&] { second.open(pty_.path, kStep); }), 68);
  EXPECT_TRUE(lockExists());
  EXPECT_EQ(contents(lockPath()), lockFileText(::getpid()));
}

// Replaces the directory that SetUp() named. The port opens without a lock, and the directory is
// not created for it.
TEST_F(SerialPortLock, AMissingLockDirectoryStillOpensThePort) {
  ::setenv("QUILLON_LOCK_DIR", (dir_ / "missing").c_str(), 1);
  PosixSerialPort port;
  port.open(pty_.path, kStep);
  EXPECT_TRUE(port.isOpen());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(SerialPortLock, AMissingDeviceTakesNoLockAndHasNoAdviceOfItsOwn) {
  PosixSerialPort port;
  EXPECT_EQ(failureNumber([&] { port.open((dir_ / "ttyUSB9").string(), kStep); }), 68);
  EXPECT_EQ(port.openAdvice(), "");
  // The whole directory is checked because lockPath() is named for pty_.path and would miss a lock
  // made for ttyUSB9.
  EXPECT_TRUE(std::filesystem::is_empty(lockDir()));
}

TEST_F(SerialPortLock, ADeviceWeMayNotOpenNamesItsGroupAndLeavesNoLock) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  // Mode 0 shuts out even the owner. It needs no undoing, as the slave's node goes away with the
  // master.
  ASSERT_EQ(::chmod(pty_.path.c_str(), 0), 0);
  PosixSerialPort port;
  EXPECT_EQ(failureNumber([&] { port.open(pty_.path, kStep); }), 70);
  // Only parts of the advice are compared, since the group's name differs between systems.
  EXPECT_NE(port.openAdvice().find("no permission to open " + pty_.path), std::string::npos)
      << port.openAdvice();
  EXPECT_NE(port.openAdvice().find(" group "), std::string::npos) << port.openAdvice();
  EXPECT_TRUE(std::filesystem::is_empty(lockDir()));
}

}  // namespace
}  // namespace quillon
