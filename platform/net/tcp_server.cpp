/*
 * Serves TCP clients from one epoll set without blocking: the listening socket, an eventfd for
 * waking and the client sockets are all watched there. After listen() succeeds, the owner calls
 * takeEvents() repeatedly; it accepts, reads and sends queued output, and reports what happened as
 * events carrying a client id. Answers go back through send(), which writes what the socket
 * accepts and queues the rest until the socket is writable. Clients that fail are put in doomed_
 * and dropped later, so their closing is reported from takeEvents() alone.
 */
#include "platform/net/tcp_server.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillon {

namespace {

// Both tags share the epoll data field with client ids, so no client id may equal either of them.
constexpr uint64_t kListenerTag = 0;
constexpr uint64_t kWakeTag = UINT64_MAX;
// With kReadsPerCollect this bounds one client to 4 * 4096 = 16384 bytes per takeEvents().
constexpr size_t kReadChunk = 4096;
// Reads per client and takeEvents(): enough for a burst of requests, little enough that one
// client cannot keep the others waiting.
constexpr int kReadsPerCollect = 4;
constexpr int kListenBacklog = 16;

// Digits only, 1 to 65535. The limit of five characters keeps v at 99999 or less, so the int
// cannot overflow; leading zeros pass, so "00080" counts as 80.
bool validPort(std::string_view p) {
  if (p.empty() || p.size() > 5) return false;
  int v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535;
}

// A loopback address is 127.0.0.0/8, ::1, or 127.x.y.z mapped into IPv6.
void describePeer(const sockaddr_storage& a, std::string& peer, bool& loopback) {
  char host[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    peer = std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    loopback = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr) ||
               (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127);
    // Formatted in place: GCC 12's Release build reads "[" + string as an overlapping copy (a
    // false -Wrestrict) and the warnings-as-errors build stops on it.
    char text[INET6_ADDRSTRLEN + 16];
    std::snprintf(text, sizeof text, "[%s]:%u", host, static_cast<unsigned>(ntohs(v6.sin6_port)));
    peer = text;
  } else {
    loopback = false;
    peer = "unknown";
  }
}

}  // namespace

// Accepts "port", "host:port" and "[host]:port". "[::1]:8080" has its bracket at index 4, giving
// host "::1" and port "8080" from index 6. "::1:8080" is refused, because splitting at the last
// colon leaves a host that itself contains colons; ":8080" is refused for its empty host.
std::optional<ListenAddress> parseListenAddress(std::string_view text) {
  ListenAddress a;
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    a.host = std::string(text.substr(1, close - 1));
    a.port = std::string(text.substr(close + 2));
    if (a.host.empty()) return std::nullopt;
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
      // A bare port is for this machine only: binding further must be asked for by name.
      a.host = "127.0.0.1";
      a.port = std::string(text);
    } else {
      a.host = std::string(text.substr(0, colon));
      a.port = std::string(text.substr(colon + 1));
      if (a.host.empty() || a.host.find(':') != std::string::npos) return std::nullopt;
    }
  }
  if (!validPort(a.port)) return std::nullopt;
  return a;
}

PosixTcpServer::PosixTcpServer(Limits limits) : limits_(std::move(limits)) {}

// Output still queued is discarded here and no events are reported.
PosixTcpServer::~PosixTcpServer() {
  for (auto& [id, c] : clients_) ::close(c.fd);
  if (listener_ >= 0) ::close(listener_);
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

bool PosixTcpServer::listen(const ListenAddress& address, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int gai = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (gai != 0) {
    // getaddrinfo returns its own error codes, which strerror would not translate.
    why = gai_strerror(gai);
    return false;
  }
  int fd = -1;
  why = "no usable address";
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    const int one = 1;
    // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The first address that both binds and listens wins; after a failure the socket is closed and
    // the next one tried, so why ends up with the last error.
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, kListenBacklog) == 0) break;
    why = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) return false;

  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  // Read back from the socket, so port_ is right even when port "0" let the system choose.
  port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) {
    why = std::strerror(errno);
    ::close(fd);
    return false;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kListenerTag;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  listener_ = fd;
  // The eventfd keeps a count, so several wake() calls before the next read merge into one
  // readiness, and a single read resets it.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ >= 0) {
    epoll_event w{};
    w.events = EPOLLIN;
    w.data.u64 = kWakeTag;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &w);
  }
  return true;
}

void PosixTcpServer::updateInterest(int id, const Client& c) {
  epoll_event ev{};
  // A client not being read is still watched for its hang-up, which matters before its bytes do.
  const bool watchHangUp = !c.reading && !c.inputEnded && !c.hangUpTold;
  // Interest is recomputed whole from the client's state. EPOLLOUT is asked for only while output
  // is queued, since an idle socket is nearly always writable and would end every wait at once.
  ev.events = (c.reading && !c.inputEnded ? EPOLLIN : 0u) | (c.out.empty() ? 0u : EPOLLOUT) |
              (watchHangUp ? EPOLLRDHUP : 0u);
  ev.data.u64 = static_cast<uint64_t>(id);
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
}

void PosixTcpServer::accept(std::vector<TcpEvent>& events) {
  for (;;) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&from), &fromLength,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // nothing more waiting (or a connection already gone again)
    // A client over the limit is accepted and then closed; left in the backlog, it would keep the
    // listener readable.
    if (static_cast<int>(clients_.size()) >= limits_.maxClients) {
      // Best effort: the refusal fits any empty socket buffer.
      [[maybe_unused]] const ssize_t n =
          ::send(fd, limits_.refusal.data(), limits_.refusal.size(), MSG_NOSIGNAL);
      ::close(fd);
      continue;
    }
    const int one = 1;
    // Small answers go out at once instead of waiting for earlier ones to be acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Ids come from a counter and not from the descriptor, which the system reuses soon after a
    // close.
    const int id = nextId_++;
    clients_.emplace(id, Client{fd, {}, true, false});
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<uint64_t>(id);
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    TcpEvent opened{TcpEvent::Kind::kOpened, id, {}, {}, false};
    describePeer(from, opened.peer, opened.loopback);
    events.push_back(std::move(opened));
  }
}

void PosixTcpServer::readFrom(int id, Client& c, std::vector<TcpEvent>& events) {
  char buf[kReadChunk];
  for (int i = 0; i < kReadsPerCollect && c.reading && !c.inputEnded; ++i) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      events.push_back(
          {TcpEvent::Kind::kData, id, std::string(buf, static_cast<size_t>(n)), {}, false});
      // A short read means the socket is most likely empty; anything arriving later makes epoll
      // report it again.
      if (static_cast<size_t>(n) < sizeof buf) return;
    } else if (n == 0) {
      // The client sent all it will; it may still read what it is owed.
      c.inputEnded = true;
      updateInterest(id, c);
      events.push_back({TcpEvent::Kind::kInputEnded, id, {}, {}, false});
      return;
    } else {
      // Only marked, not dropped: takeEvents() still holds a reference to this client after the
      // call.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) doomed_.push_back(id);
      return;
    }
  }
}

// True means the connection is still usable, not that everything was sent: c.out may keep a
// remainder. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE.
bool PosixTcpServer::flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return true;
    } else {
      return false;
    }
  }
  return true;
}

// Unknown ids are ignored, so an id listed twice in doomed_ yields one kClosed. The erase
// invalidates references to the client.
void PosixTcpServer::drop(int id, std::vector<TcpEvent>* events) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
  ::close(it->second.fd);
  clients_.erase(it);
  if (events) events->push_back({TcpEvent::Kind::kClosed, id, {}, {}, false});
}

void PosixTcpServer::takeEvents(std::vector<TcpEvent>& events) {
  if (epoll_ < 0) return;
  // Done before the quiet check, because send() has already taken its doomed clients out of epoll
  // and no readiness would announce them.
  for (int id : doomed_) drop(id, &events);
  doomed_.clear();
  if (readiness_ != nullptr && readiness_->seen(epoll_) == Readiness::Seen::kQuiet) return;
  epoll_event ready[16];
  const int n = epoll_wait(epoll_, ready, 16, 0);
  // Fewer than asked for: the set had nothing more, so it is quiet until the next wait.
  if (readiness_ != nullptr && n >= 0 && n < 16) readiness_->drained(epoll_);
  for (int i = 0; i < n; ++i) {
    if (ready[i].data.u64 == kListenerTag) {
      accept(events);
      continue;
    }
    if (ready[i].data.u64 == kWakeTag) {
      uint64_t count;
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
      continue;
    }
    const int id = static_cast<int>(ready[i].data.u64);
    auto it = clients_.find(id);
    if (it == clients_.end()) continue;
    Client& c = it->second;
    if (ready[i].events & EPOLLOUT) {
      if (!flush(c)) {
        drop(id, &events);
        // The client is erased, so c must not be touched again.
        continue;
      }
      updateInterest(id, c);
    }
    if (ready[i].events & EPOLLIN) readFrom(id, c, events);
    if ((ready[i].events & EPOLLRDHUP) && !c.reading && !c.hangUpTold) {
      c.hangUpTold = true;
      updateInterest(id, c);
      events.push_back({TcpEvent::Kind::kHungUp, id, {}, {}, false});
    }
    // Reported whatever the interest: a connection gone both ways is dropped, or every later
    // poll() would return at once for it.
    if (ready[i].events & (EPOLLHUP | EPOLLERR)) doomed_.push_back(id);
  }
  // Dropping after the loop puts kClosed behind the data and hang-up events of the same round.
  for (int id : doomed_) drop(id, &events);
  doomed_.clear();
}

void PosixTcpServer::send(int client, std::string_view bytes) {
  auto it = clients_.find(client);
  if (it == clients_.end() || isDoomed(client)) return;
  Client& c = it->second;
  const bool wasEmpty = c.out.empty();
  c.out.append(bytes);
  // The limit applies to what is left after sending: with outputMax 1000, 1500 new bytes on an
  // empty queue are fine if 600 go out, but cut the client off if only 400 do.
  if (!flush(c) || c.out.size() > limits_.outputMax) {
    // A client that does not read its answers is not waited for.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    c.reading = false;
    c.out.clear();
    // There is no event list here, so the next takeEvents() closes the socket and reports it.
    doomed_.push_back(client);
    return;
  }
  // Epoll needs telling only when the queue turns from empty to filled or back.
  if (wasEmpty != c.out.empty()) updateInterest(client, c);
}

void PosixTcpServer::wake() {
  const uint64_t one = 1;
  if (wake_ < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

bool PosixTcpServer::isDoomed(int client) const {
  for (int id : doomed_) {
    if (id == client) return true;
  }
  return false;
}

// Makes one attempt to send queued output and discards what the socket does not take. The caller
// asked for this, so no kClosed follows.
void PosixTcpServer::close(int client) {
  auto it = clients_.find(client);
  if (it == clients_.end()) return;
  flush(it->second);
  drop(client, nullptr);
}

// While paused, unread bytes stay in the kernel's buffer, and once that fills, TCP holds the
// sender back.
void PosixTcpServer::setReading(int client, bool reading) {
  auto it = clients_.find(client);
  if (it == clients_.end() || it->second.reading == reading) return;
  it->second.reading = reading;
  updateInterest(client, it->second);
}

}  // namespace quillon
