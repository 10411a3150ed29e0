// A radio on another machine, reached as the README and the manual page tell it: on the radio's
// side socat, or Debian's ser2net with the README's entry, serves the serial device on a TCP
// port; on Quillon's side socat makes a pseudo-terminal whose link is QUILLON_COM1. Here both
// ends are on the loopback, the simulated radio's device stands for the interface, and the port
// is a free one.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

bool haveSocat() {
  return ::access("/usr/bin/socat", X_OK) == 0 || ::access("/bin/socat", X_OK) == 0;
}

constexpr const char* kSer2net = "/usr/sbin/ser2net";

// A peer program in a process group of its own, its standard error read for notices. socat is
// started with -d -d, whose notices tell where it is.
class Peer {
 public:
  explicit Peer(std::vector<std::string> addresses)
      : Peer("socat", [&] {
          std::vector<std::string> args = {"-d", "-d"};
          args.insert(args.end(), addresses.begin(), addresses.end());
          return args;
        }()) {}
  Peer(const std::string& program, std::vector<std::string> rest) {
    std::vector<std::string> args = {program};
    args.insert(args.end(), rest.begin(), rest.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::dup2(err[1], STDERR_FILENO);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
    child_ = std::make_unique<Child>(pid);
  }
  ~Peer() {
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

// Quillon on the far end of the link, from the start to the end of a session.
void talkThroughTheLink(Harness& h, const std::string& link) {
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

// A port of the loopback that nothing listens on now.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(RemoteRadio, ThroughSocatOverTcpTheProgramTalksToTheRadioAsOnItsOwnPort) {
  if (!haveSocat()) GTEST_SKIP() << "socat is not installed";
  Harness h;
  h.startSim({"--address", "1C", "--fast", "--log"});

  // The radio's side: its interface on a TCP port (0: the system picks a free one).
  Peer server(
      {"tcp-listen:0,bind=127.0.0.1,reuseaddr", "file:" + h.simPty() + ",b1200,raw,echo=0"});
  const std::optional<std::string> listening = server.waitForNotice("listening on");
  ASSERT_TRUE(listening) << server.notices();
  const std::string port = listening->substr(listening->rfind(':') + 1);
  ASSERT_FALSE(port.empty()) << *listening;

  // Quillon's side: a pseudo-terminal at a path of the test's own, joined to that port.
  const std::string link = h.dir() + "/ttyREMOTE";
  Peer client({"pty,link=" + link + ",raw,echo=0", "tcp:127.0.0.1:" + port});
  ASSERT_TRUE(client.waitForNotice("starting data transfer loop")) << client.notices();

  talkThroughTheLink(h, link);
}

TEST(RemoteRadio, ThroughSer2netWithTheReadmesEntryTheProgramTalksToTheRadio) {
  if (!haveSocat() || ::access(kSer2net, X_OK) != 0) GTEST_SKIP() << "socat or ser2net missing";
  Harness h;
  h.startSim({"--address", "1C", "--fast", "--log"});

  // The README's entry as it stands, on a free port of the loopback and the simulator's device.
  std::ifstream readme(std::string(QUILLON_SOURCE_DIR) + "/README.md");
  std::string entry, line;
  while (std::getline(readme, line) && line != "    connection: &quillon") {
  }
  ASSERT_TRUE(readme) << "no ser2net entry in README.md";
  entry = "connection: &quillon\n";
  while (std::getline(readme, line) && line.rfind("      ", 0) == 0) entry += line.substr(4) + "\n";
  // The manual page shows the same entry.
  std::ifstream pageFile(std::string(QUILLON_SOURCE_DIR) + "/man/quillon.1");
  const std::string page{std::istreambuf_iterator<char>(pageFile), {}};
  EXPECT_NE(page.find(".nf\n" + entry + ".fi\n"), std::string::npos) << entry;
  const std::string port = std::to_string(freePort());
  for (auto [from, to] : {std::pair<std::string, std::string>{"tcp,4001", "tcp,127.0.0.1," + port},
                          {"/dev/ttyUSB0", h.simPty()}}) {
    const size_t at = entry.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in\n" << entry;
    entry.replace(at, from.size(), to);
  }
  ASSERT_NE(entry.find(",1200n81,local"), std::string::npos) << entry;
  ASSERT_EQ(entry.find("banner"), std::string::npos) << entry;
  h.writeFile("ser2net.yaml", entry);
  // In the foreground, without UUCP locks (the simulator's device is the test's own).
  Peer server(kSer2net, {"-n", "-u", "-c", h.dir() + "/ser2net.yaml"});

  // ser2net says nothing once it listens: socat tries again until it does.
  const std::string link = h.dir() + "/ttyREMOTE";
  Peer client(
      {"pty,link=" + link + ",raw,echo=0", "tcp:127.0.0.1:" + port + ",retry=100,interval=0.05"});
  ASSERT_TRUE(client.waitForNotice("starting data transfer loop")) << client.notices();
  talkThroughTheLink(h, link);
}

}  // namespace
}  // namespace e2e
