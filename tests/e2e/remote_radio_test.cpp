// A radio on another machine, reached with socat as the README and the manual page tell it: on
// the radio's side socat serves the serial device on a TCP port, on Quillon's side a second
// socat makes a pseudo-terminal whose link is QUILLON_COM1. Here both ends are on the loopback,
// the simulated radio's device stands for the interface, and the port is one the system picks.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

bool haveSocat() {
  return ::access("/usr/bin/socat", X_OK) == 0 || ::access("/bin/socat", X_OK) == 0;
}

// socat with -d -d, whose notices on standard error tell where it is.
class Socat {
 public:
  explicit Socat(std::vector<std::string> addresses) {
    std::vector<std::string> args = {"socat", "-d", "-d"};
    args.insert(args.end(), addresses.begin(), addresses.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::dup2(err[1], STDERR_FILENO);
      ::execvp("socat", argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
    child_ = std::make_unique<Child>(pid);
  }
  ~Socat() {
    if (err_ >= 0) ::close(err_);
  }

  // The first notice line that holds `text`, read until the timeout.
  std::optional<std::string> waitForNotice(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    for (;;) {
      for (size_t eol; (eol = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        notices_ += line + "\n";
        if (line.find(text) != std::string::npos) return line;
      }
      const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
      if (err_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{err_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buf[1024];
      const ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  const std::string& notices() const { return notices_; }

 private:
  std::unique_ptr<Child> child_;
  int err_ = -1;
  std::string buffer_;
  std::string notices_;
};

TEST(RemoteRadio, ThroughSocatOverTcpTheProgramTalksToTheRadioAsOnItsOwnPort) {
  if (!haveSocat()) GTEST_SKIP() << "socat is not installed";
  Harness h;
  h.startSim({"--address", "1C", "--fast", "--log"});

  // The radio's side: its interface on a TCP port (0: the system picks a free one).
  Socat server(
      {"tcp-listen:0,bind=127.0.0.1,reuseaddr", "file:" + h.simPty() + ",b1200,raw,echo=0"});
  const std::optional<std::string> listening = server.waitForNotice("listening on");
  ASSERT_TRUE(listening) << server.notices();
  const std::string port = listening->substr(listening->rfind(':') + 1);
  ASSERT_FALSE(port.empty()) << *listening;

  // Quillon's side: a pseudo-terminal at a path of the test's own, joined to that port.
  const std::string link = h.dir() + "/ttyREMOTE";
  Socat client({"pty,link=" + link + ",raw,echo=0", "tcp:127.0.0.1:" + port});
  ASSERT_TRUE(client.waitForNotice("starting data transfer loop")) << client.notices();

  h.writeFile("CONFIG.QLN", kConfigIc751a);
  QuillonOptions options;
  options.com1 = link;
  h.startQuillon(options);
  skipClockPrompts(h);
  waitForMainMenu(h);

  // Requests reach the radio and its answers come back: the band edges, then the dial followed.
  h.type("b");
  ASSERT_TRUE(h.waitForHeard("FEFE1CE002FD")) << h.screenText();
  ASSERT_TRUE(h.waitForText(1, 55, "mHZ to")) << h.screenText();
  ASSERT_EQ(h.sim("dial 14.2"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "   14.20000 mHZ  ")) << h.screenText();
  // A frequency set from the keyboard arrives whole and is acknowledged.
  h.type(keys::kUp);
  ASSERT_TRUE(h.waitForHeard("FEFE1CE0050010201400FD")) << h.screenText();  // 14.201 MHz
  ASSERT_TRUE(h.waitForText(1, 43, "   14.20100 mHZ  ")) << h.screenText();
  EXPECT_NE(h.simState().find("frequency=14.201000"), std::string::npos) << h.simState();

  h.type(keys::kF9);
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  expectTerminalRestored(h);
}

}  // namespace
}  // namespace e2e
