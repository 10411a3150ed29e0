// The serial port as other serial programs see it: the LCK..<device> file in the lock
// directory (QUILLON_LOCK_DIR here, so the tests keep out of the machine's /var/lock), a port
// someone else holds, and a device the user may not open, each with its advice on stderr.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"
#include "unit/platform/live_process.hpp"

namespace e2e {
namespace {

using quillon::test::deadPid;
using quillon::test::LiveProcess;

std::string lockText(pid_t pid) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10ld\n", static_cast<long>(pid));
  return buf;
}

// LCK..pts_N for /dev/pts/N.
std::string lockName(const std::string& device) {
  std::string name = device.substr(std::string("/dev/").size());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole screen as one text, so that a line the terminal wrapped reads whole.
std::string joinedScreen(const Harness& h) {
  std::string all;
  for (int r = 1; r <= kRows; ++r) all += h.text(r, 1, kCols);
  return all;
}

class PortLock : public ::testing::Test {
 protected:
  void SetUp() override {
    lockDir_ = h_.dir() + "/lock";
    ASSERT_TRUE(std::filesystem::create_directory(lockDir_));
  }
  QuillonOptions options() const {
    QuillonOptions o;
    o.env = {{"QUILLON_LOCK_DIR", lockDir_}};
    return o;
  }
  std::string lockPath() const { return lockDir_ + "/" + lockName(h_.simPty()); }
  bool lockExists() const { return std::filesystem::exists(lockPath()); }

  // The lock's process id, checked to be a running quillon.
  void expectHeldByQuillon() const {
    ASSERT_TRUE(lockExists()) << "no lock while the program runs";
    const std::string text = slurp(lockPath());
    ASSERT_EQ(text.size(), 11u) << '"' << text << '"';
    EXPECT_EQ(text.back(), '\n');
    const long pid = std::stol(text);
    EXPECT_EQ(slurp("/proc/" + std::to_string(pid) + "/comm"), "quillon\n");
  }

  // F9, and no to the save question that a run without CONFIG.QLN asks.
  void quit() {
    h_.type(keys::kF9);
    ASSERT_TRUE(h_.waitForText(21, 1, kSaveQuestion)) << h_.screenText();
    h_.type("n");
    h_.type(keys::kEnter);
    EXPECT_EQ(h_.waitForExit(), 0) << h_.screenText();
  }

  Harness h_;
  std::string lockDir_;
};

TEST_F(PortLock, HeldWhileTheProgramRunsAndGoneAfterItQuits) {
  h_.startSim();
  // The way users name a USB interface: a stable link to whichever ttyUSB it became.
  const std::string byId = h_.dir() + "/usb-Silicon_Labs_CP2102-if00-port0";
  std::filesystem::create_symlink(h_.simPty(), byId);
  QuillonOptions o = options();
  o.com1 = byId;
  h_.startQuillon(o);
  waitForMainMenu(h_);
  expectHeldByQuillon();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lockDir_),
                          std::filesystem::directory_iterator()),
            1)
      << "one lock, named after the device rather than the link";

  ASSERT_NO_FATAL_FAILURE(quit());
  EXPECT_FALSE(lockExists());
}

TEST_F(PortLock, GoneAfterATerminationSignalToo) {
  h_.startSim();
  h_.startQuillon(options());
  waitForMainMenu(h_);
  expectHeldByQuillon();
  h_.signalQuillon(SIGTERM);
  EXPECT_TRUE(h_.waitForExit()) << h_.screenText();
  EXPECT_FALSE(lockExists());
}

TEST_F(PortLock, AStaleLockOfADeadProcessIsReplaced) {
  h_.startSim();
  std::ofstream(lockPath()) << lockText(deadPid());
  h_.startQuillon(options());
  waitForMainMenu(h_);
  expectHeldByQuillon();
  ASSERT_NO_FATAL_FAILURE(quit());
  EXPECT_FALSE(lockExists());
}

TEST_F(PortLock, ALiveLockRefusesThePortAndStderrNamesItsHolder) {
  h_.startSim();
  LiveProcess holder;
  ASSERT_EQ(holder.comm(), "cat\n");
  std::ofstream(lockPath()) << lockText(holder.pid());
  h_.startQuillon(options());

  ASSERT_TRUE(h_.waitForText(2, 1, "Press ENTER to continue")) << h_.screenText();
  EXPECT_EQ(h_.text(1, 1, 30), "FATAL ERROR  68 at PC Counter ");
  h_.type(keys::kEnter);
  EXPECT_EQ(h_.waitForExit(), 1) << h_.screenText();
  expectTerminalRestored(h_);
  const std::string advice = "quillon: " + h_.simPty() + " is in use by cat (process " +
                             std::to_string(holder.pid()) +
                             "); end that program, or name another device with QUILLON_COM1";
  EXPECT_NE(joinedScreen(h_).find(advice), std::string::npos) << h_.screenText();
  EXPECT_EQ(slurp(lockPath()), lockText(holder.pid())) << "the holder's lock was touched";
}

// A process that has renamed itself (anyone can, and anyone can plant a lock file naming it)
// until the test lets it go.
class NamedProcess {
 public:
  explicit NamedProcess(const char* name) {
    int p[2];
    if (::pipe(p) != 0) return;
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(p[1]);
      ::close(ready[0]);
      ::prctl(PR_SET_NAME, name);
      ::close(ready[1]);
      char c;
      while (::read(p[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(p[0]);
    ::close(ready[1]);
    char c;
    while (::read(ready[0], &c, 1) > 0) {  // closed once the name is set
    }
    ::close(ready[0]);
    input_ = p[1];
  }
  ~NamedProcess() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

TEST_F(PortLock, AHoldersNameThatHoldsTerminalCommandsReachesStderrHarmless) {
  h_.startSim();
  NamedProcess holder("\x1b]0;pwned\x07\x1b[2J");
  ASSERT_GT(holder.pid(), 0);
  std::ofstream(lockPath()) << lockText(holder.pid());
  h_.startQuillon(options());
  ASSERT_TRUE(h_.waitForText(2, 1, "Press ENTER to continue")) << h_.screenText();
  h_.type(keys::kEnter);
  EXPECT_EQ(h_.waitForExit(), 1) << h_.screenText();
  EXPECT_NE(
      joinedScreen(h_).find("quillon: " + h_.simPty() + " is in use by ?]0;pwned??[2J (process " +
                            std::to_string(holder.pid()) + ")"),
      std::string::npos)
      << h_.screenText();
  EXPECT_EQ(h_.screen().titleSets(), 0);
  EXPECT_EQ(h_.screen().bytesFed().find("pwned\x07"), std::string::npos);
}

// A program that took no lock file and made no exclusive open has a real serial device open
// (here the machine's first UART, when the test may use it): the port is refused all the same.
TEST_F(PortLock, ASerialDeviceAProgramWithoutALockHasOpenIsRefused) {
  const char* uart = "/dev/ttyS0";
  const int probe = ::open(uart, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "no " << uart << " to open here";
  ::close(probe);
  h_.startSim();
  LiveProcess holder(uart);
  ASSERT_EQ(holder.comm(), "cat\n");
  QuillonOptions o = options();
  o.com1 = uart;
  h_.startQuillon(o);
  ASSERT_TRUE(h_.waitForText(2, 1, "Press ENTER to continue")) << h_.screenText();
  EXPECT_EQ(h_.text(1, 1, 30), "FATAL ERROR  68 at PC Counter ");
  h_.type(keys::kEnter);
  EXPECT_EQ(h_.waitForExit(), 1) << h_.screenText();
  EXPECT_NE(joinedScreen(h_).find(std::string("quillon: ") + uart + " is in use by cat (process " +
                                  std::to_string(holder.pid()) +
                                  "); end that program, or name another device with QUILLON_COM1"),
            std::string::npos)
      << h_.screenText();
}

// A device as udev makes a serial port: root's, read and write for its group only.
TEST(PortPermission, ADeviceTheUserMayNotOpenGetsTheGroupAdviceOnStderr) {
  Harness h;
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char name[64];
  ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
  const std::string device = name;
  ::close(slave);

  QuillonOptions options;
  options.com1 = device;
  options.env = {{"QUILLON_LOCK_DIR", h.dir()}};
  std::string group;
  if (::geteuid() == 0) {
    // Root opens anything: run as an ordinary user, against a device of a group it is not in.
    const passwd* nobody = ::getpwnam("nobody");
    const struct group* dialout = ::getgrnam("dialout");
    if (nobody == nullptr || dialout == nullptr) GTEST_SKIP() << "no user or group to test with";
    group = dialout->gr_name;
    options.user = {nobody->pw_uid, nobody->pw_gid};
    ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
  } else {
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const struct group* g = ::getgrgid(st.st_gid);
    group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
  }
  h.startQuillon(options);

  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  70 at PC Counter ");
  h.type(keys::kEnter);
  EXPECT_EQ(h.waitForExit(), 1) << h.screenText();
  const std::string screen = joinedScreen(h);
  EXPECT_NE(screen.find("quillon: no permission to open " + device), std::string::npos)
      << h.screenText();
  if (::geteuid() == 0) {
    EXPECT_NE(screen.find(": add yourself to group " + group + " (sudo usermod -aG " + group +
                          " $USER) and log in again"),
              std::string::npos)
        << h.screenText();
  } else {
    EXPECT_NE(screen.find("group " + group), std::string::npos) << h.screenText();
  }
  EXPECT_FALSE(std::filesystem::exists(h.dir() + "/" + lockName(device)));
  ::close(master);
}

}  // namespace
}  // namespace e2e
