#pragma once
// A listening TCP socket and the connections it accepted, behind one descriptor that poll()
// watches. It only moves bytes: it knows nothing of lines or requests. Every connection has a
// bounded output queue; a client that stops reading past it is closed rather than waited for.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wait/readiness.hpp"

namespace quillon {

struct ListenAddress {
  std::string host;  // numeric address or name; brackets of an IPv6 address removed
  std::string port;
};

// "[ADDRESS:]PORT": "4532" (loopback only), "0.0.0.0:4532", "[::1]:4532". Nothing when the text
// is not of that form or the port is not 1 to 65535.
std::optional<ListenAddress> parseListenAddress(std::string_view text);

struct TcpEvent {
  // kHungUp: a client that is not being read has sent all it will; what it sent still waits to
  // be read, and kInputEnded follows once it has been.
  enum class Kind { kOpened, kData, kInputEnded, kHungUp, kClosed };
  Kind kind;
  int client;
  std::string bytes;  // kData only
  // kOpened only: the client's address and port ("127.0.0.1:51234", "[::1]:51234"), and
  // whether it is on this machine's loopback interface.
  std::string peer;
  bool loopback = false;
};

class TcpServer {
 public:
  virtual ~TcpServer() = default;
  // Readable whenever a connection waits to be accepted, a client sent something or a client's
  // queued output can move again. -1 while not listening.
  virtual int fd() const = 0;
  // Does what is ready without blocking: accepts, reads from the clients that are being read,
  // writes queued output; appends what happened.
  virtual void takeEvents(std::vector<TcpEvent>& events) = 0;
  // Queues bytes for a client and starts writing them. Over the output bound the client is
  // closed (a kClosed event at the next takeEvents()).
  virtual void send(int client, std::string_view bytes) = 0;
  // Writes what can be written at once of the client's queue, then closes the connection.
  virtual void close(int client) = 0;
  // A client that is not being read leaves its bytes in the kernel; the descriptor then does
  // not report them, so a busy program does not spin on input it cannot take yet.
  virtual void setReading(int client, bool reading) = 0;
  virtual int clientCount() const = 0;
  // Makes the descriptor readable once, so that the next wait returns at once: for work left
  // over that no new byte will announce.
  virtual void wake() = 0;
};

class PosixTcpServer : public TcpServer {
 public:
  struct Limits {
    int maxClients = 8;
    size_t outputMax = 64 * 1024;
    std::string refusal;  // written to a connection over maxClients before it is closed
  };

  explicit PosixTcpServer(Limits limits);
  ~PosixTcpServer() override;
  PosixTcpServer(const PosixTcpServer&) = delete;
  PosixTcpServer& operator=(const PosixTcpServer&) = delete;

  // Binds and listens; false with a reason ("address in use", ...) when it cannot.
  bool listen(const ListenAddress& address, std::string& why);
  // The port actually bound (useful when port 0 was asked for).
  int boundPort() const { return port_; }

  // With readiness (filled by the PollWait that watches fd()), takeEvents() asks the kernel only
  // when the last wait found something to take.
  void useReadiness(Readiness* readiness) { readiness_ = readiness; }

  int fd() const override { return epoll_; }
  void takeEvents(std::vector<TcpEvent>& events) override;
  void send(int client, std::string_view bytes) override;
  void close(int client) override;
  void setReading(int client, bool reading) override;
  int clientCount() const override { return static_cast<int>(clients_.size()); }
  void wake() override;

 private:
  struct Client {
    int fd;
    std::string out;
    bool reading = true;
    bool inputEnded = false;
    bool hangUpTold = false;  // kHungUp reported
  };
  void accept(std::vector<TcpEvent>& events);
  void readFrom(int id, Client& c, std::vector<TcpEvent>& events);
  // Writes what the socket takes; false when the connection failed.
  bool flush(Client& c);
  void updateInterest(int id, const Client& c);
  void drop(int id, std::vector<TcpEvent>* events);
  bool isDoomed(int client) const;

  Limits limits_;
  int listener_ = -1;
  int epoll_ = -1;
  int wake_ = -1;  // an eventfd in the epoll set
  Readiness* readiness_ = nullptr;
  int port_ = 0;
  int nextId_ = 1;
  std::map<int, Client> clients_;
  std::vector<int> doomed_;  // closed by send() over the bound, reported at the next takeEvents()
};

}  // namespace quillon
