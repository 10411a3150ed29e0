/*
 * Runs client programs and raw TCP connections against the program under test while the harness
 * keeps being served, all in one thread. Waiting goes through waitServing, which alternates short
 * harness waits with a check of the client's own descriptors. Those descriptors are non-blocking,
 * so a check takes what has arrived and returns. startSharing has to come before a client
 * connects, since it brings up the simulated radio and the program.
 */
#include "e2e/rig_clients.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "e2e/session_steps.hpp"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;
// The harness serves its own descriptors; between its events the clients look at theirs.
constexpr Ms kSlice{20};

sockaddr_in ipv4(const std::string& host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + host);
  return a;
}

// A zero timeout makes this a glance, not a wait. A hang-up or error counts as readable too, which
// lets drain meet the end of the stream.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Reads what is there; false at the end of the stream.
bool drain(int fd, std::string& into) {
  // The descriptor must be non-blocking: the loop stops only when read has nothing more to give,
  // and a blocking read would stall there. Errors other than "nothing now" count as the end.
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// The predicate runs again after each slice, so it must bear repeated calls, and it may do the
// client's reading as a side effect.
void waitServing(Harness& h, const std::function<bool()>& done, Ms timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done() && Clock::now() < deadline) h.waitUntil(done, kSlice);
}

}  // namespace

void startSharing(Harness& h, int port, std::vector<std::string> simArgs,
                  std::vector<std::pair<std::string, std::string>> env) {
  QuillonOptions o;
  o.env = std::move(env);
  startSharing(h, port, std::move(simArgs), std::move(o));
}

void startSharing(Harness& h, int port, std::vector<std::string> simArgs, QuillonOptions o) {
  h.startSim(std::move(simArgs));
  // The loopback unless the test names the address itself.
  bool named = false;
  for (const auto& [name, value] : o.env) named = named || name == "QUILLON_RIGCTLD";
  if (!named) o.env.push_back({"QUILLON_RIGCTLD", std::to_string(port)});
  h.startQuillon(o);
  waitForMainMenu(h);
}

int freeLoopbackPort() {
  return freePortOn("127.0.0.1");
}

std::optional<std::string> nonLoopbackIpv4() {
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (const ifaddrs* i = all; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) ||
        !(i->ifa_flags & IFF_UP))
      continue;
    const in_addr& v4 = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    if ((ntohl(v4.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &v4, text, sizeof text)) found = text;
  }
  ::freeifaddrs(all);
  return found;
}

int freePortOn(const std::string& host) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose; getsockname then overwrites the address with the chosen port.
  sockaddr_in a = ipv4(host, 0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

RigctlResult runRigctl(Harness& h, int port, const std::vector<std::string>& commands, Ms timeout) {
  std::vector<std::string> args = {"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
  args.insert(args.end(), commands.begin(), commands.end());
  return runClient(h, std::move(args), timeout);
}

RigctlResult runHamlibPython(Harness& h, int port, const std::string& script, Ms timeout) {
  // Debian's own interpreter: the binding is installed for it, not for one a user put first.
  return runClient(
      h, {"env", "HAMLIB_PORT=" + std::to_string(port), "/usr/bin/python3", "-c", script}, timeout);
}

RigctlResult runClient(Harness& h, std::vector<std::string> args, Ms timeout) {
  // Close-on-exec leaves the child only the copies made by dup2. The parent closes its own write
  // ends too, or the pipes would never report their end.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  RigctlResult r;
  bool outOpen = true, errOpen = true, exited = false;
  auto done = [&] {
    if (outOpen && readable(out[0])) outOpen = drain(out[0], r.out);
    if (errOpen && readable(err[0])) errOpen = drain(err[0], r.err);
    if (!exited) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        // An exit keeps its code, 127 if the program could not be started; death by signal 9 gives
        // 128 + 9 = 137.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    // Exit alone is not enough: output written just before it may still be in the pipes.
    return exited && !outOpen && !errOpen;
  };
  waitServing(h, done, timeout);
  // On a timeout the status stays -1, and the output gathered so far is still returned.
  if (!exited) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(out[0]);
  ::close(err[0]);
  return r;
}

RawClient::RawClient(Harness& h, int port, const std::string& host) : h_(h) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = ipv4(host, port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("connect");
  ::fcntl(fd_, F_SETFL, O_NONBLOCK);
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

void RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a closed connection yields an error here instead of a SIGPIPE that would
    // end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The predicate is never true, so this serves the harness for one slice while the socket's
      // buffer empties.
      waitServing(
          h_, [] { return false; }, kSlice);
    } else {
      return;
    }
  }
}

bool RawClient::readSome() {
  if (!closed_ && readable(fd_)) closed_ = !drain(fd_, got_);
  return closed_;
}

std::string RawClient::readUntil(std::string_view text, Ms timeout) {
  waitServing(
      h_,
      [&] {
        readSome();
        // The search starts at taken_, so an earlier answer cannot match again: after "RPRT 0\n"
        // is returned, it starts at 7.
        return closed_ || got_.find(text, taken_) != std::string::npos;
      },
      timeout);
  std::string fresh = got_.substr(taken_);
  taken_ = got_.size();
  return fresh;
}

// What arrives here does not move taken_, so a later readUntil still returns it.
bool RawClient::waitForClose(Ms timeout) {
  waitServing(
      h_, [&] { return readSome(); }, timeout);
  return closed_;
}

}  // namespace e2e
