/*
 * Checks how a listen address is parsed, then drives a real server over loopback sockets, with the
 * test playing both sides. A peer connects and writes with plain socket calls; settle() polls the
 * server's one descriptor and gathers the events it reports; the test answers through send() and
 * close(), and readAll() shows what reached the peer. A client's id comes only from those events,
 * so a settle() has to follow the connect before that client can be addressed.
 */
#include "platform/net/tcp_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

TEST(ListenAddress, ParsesTheFormsOfTheSetting) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  };
  // A bare port gets the loopback address, and ports run from 1 to 65535, so "0" and "65536" are
  // refused. An IPv6 host needs its brackets: in "::1:4532" nothing tells where the address ends
  // and the port begins.
  const Case cases[] = {
      {"4532", true, "127.0.0.1", "4532"},
      {"127.0.0.1:4532", true, "127.0.0.1", "4532"},
      {"0.0.0.0:4532", true, "0.0.0.0", "4532"},
      {"[::1]:4532", true, "::1", "4532"},
      {"localhost:1", true, "localhost", "1"},
      {"65535", true, "127.0.0.1", "65535"},
      {"", false, "", ""},
      {"0", false, "", ""},
      {"65536", false, "", ""},
      {"45x2", false, "", ""},
      {":4532", false, "", ""},
      {"[::1]4532", false, "", ""},
      {"::1:4532", false, "", ""},
      {"[]:4532", false, "", ""},
      {"127.0.0.1:", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto a = parseListenAddress(c.text);
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    // A refused text has no host or port to compare.
    if (!a) continue;
    EXPECT_EQ(a->host, c.host) << c.text;
    EXPECT_EQ(a->port, c.port) << c.text;
  }
}

class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Port 0 has the kernel pick a free one, which boundPort() then tells. The address is built
    // directly because parseListenAddress() refuses 0.
    ASSERT_TRUE(server.listen(ListenAddress{"127.0.0.1", "0"}, why)) << why;
  }
  void TearDown() override {
    for (int fd : peers) ::close(fd);
  }
  // The kernel completes the connection from the listen queue, so this blocking connect returns
  // before the server has accepted anything. TearDown() closes the descriptor.
  int connectPeer() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server.boundPort()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    peers.push_back(fd);
    return fd;
  }
  // Collects until the server's descriptor is quiet for a moment.
  std::vector<TcpEvent> settle() {
    // One vector gathers every round, which relies on takeEvents() adding to it. The loop ends
    // after 100 ms of silence, so each call takes at least that long.
    std::vector<TcpEvent> all;
    pollfd p{server.fd(), POLLIN, 0};
    while (poll(&p, 1, 100) > 0) server.takeEvents(all);
    return all;
  }
  static std::string readAll(int fd) {
    std::string got;
    char buf[512];
    pollfd p{fd, POLLIN, 0};
    // Stops at the end of the stream or after 500 ms without data, so the result alone does not
    // tell a closed connection from an idle one.
    while (poll(&p, 1, 500) > 0) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  // Room for two clients, a bound of 8192 on output waiting for a client, and the text sent to a
  // client that is turned away.
  PosixTcpServer server{PosixTcpServer::Limits{2, 8192, "RPRT -9\n"}};
  std::vector<int> peers;
};

TEST_F(TcpServerTest, ServesClientsUpToTheLimitAndRefusesTheNext) {
  connectPeer();
  connectPeer();
  int opened = 0;
  for (const TcpEvent& e : settle()) opened += e.kind == TcpEvent::Kind::kOpened;
  EXPECT_EQ(opened, 2);
  // This connect succeeds as well; the refusal shows only in what the peer reads.
  const int third = connectPeer();
  settle();
  EXPECT_EQ(server.clientCount(), 2);
  EXPECT_EQ(readAll(third), "RPRT -9\n");  // then the end of the stream
}

TEST_F(TcpServerTest, MovesBytesBothWays) {
  const int peer = connectPeer();
  std::vector<TcpEvent> ev = settle();
  ASSERT_EQ(ev.size(), 1u);
  const int id = ev[0].client;
  // Who it is: the address and port it connected from, on the loopback.
  sockaddr_in own{};
  socklen_t length = sizeof own;
  // The peer's own end has a port the kernel chose, and the server must report that same one.
  getsockname(peer, reinterpret_cast<sockaddr*>(&own), &length);
  EXPECT_EQ(ev[0].peer, "127.0.0.1:" + std::to_string(ntohs(own.sin_port)));
  EXPECT_TRUE(ev[0].loopback);
  ASSERT_EQ(::write(peer, "f\n", 2), 2);
  ev = settle();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, TcpEvent::Kind::kData);
  EXPECT_EQ(ev[0].bytes, "f\n");
  server.send(id, "14074000\n");
  EXPECT_EQ(readAll(peer), "14074000\n");
}

TEST_F(TcpServerTest, AClientNotReadIsNotReportedUntilReadAgain) {
  const int peer = connectPeer();
  const int id = settle().at(0).client;
  server.setReading(id, false);
  ASSERT_EQ(::write(peer, "f\n", 2), 2);
  // Nothing to do: the descriptor stays quiet instead of reporting input nobody takes.
  pollfd p{server.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0);
  server.setReading(id, true);
  const std::vector<TcpEvent> ev = settle();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].bytes, "f\n");
}

// Its hang-up is told once, before the bytes it sent, which wait until it is read again.
TEST_F(TcpServerTest, AClientNotReadThatHangsUpIsToldSoOnce) {
  const int peer = connectPeer();
  const int id = settle().at(0).client;
  server.setReading(id, false);
  ASSERT_EQ(::write(peer, "f\n", 2), 2);
  // Ends the peer's sending side only; its descriptor stays open for reading.
  shutdown(peer, SHUT_WR);
  std::vector<TcpEvent> ev = settle();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, TcpEvent::Kind::kHungUp);
  // The hang-up lasts, yet a second round must stay empty, or the program would be woken for it
  // without end.
  EXPECT_TRUE(settle().empty());
  server.setReading(id, true);
  ev = settle();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].bytes, "f\n");
  EXPECT_EQ(ev[1].kind, TcpEvent::Kind::kInputEnded);
}

TEST_F(TcpServerTest, AClientThatStopsReadingIsClosedOverTheOutputBound) {
  const int peer = connectPeer();
  const int id = settle().at(0).client;
  // Two blocks fill the bound of 8192 and a third passes it, once the kernel takes no more. The
  // loop offers at most 4096 blocks of 4096 bytes, 16 MiB.
  const std::string block(4096, 'x');
  // The kernel's buffers take a good deal first; the program never blocks on them.
  for (int i = 0; i < 4096 && server.clientCount() == 1; ++i) {
    server.send(id, block);
    std::vector<TcpEvent> ev;
    server.takeEvents(ev);
  }
  EXPECT_EQ(server.clientCount(), 0);
  (void)peer;
}

TEST_F(TcpServerTest, AHalfClosedClientStillGetsItsAnswer) {
  const int peer = connectPeer();
  const int id = settle().at(0).client;
  ASSERT_EQ(::write(peer, "q\n", 2), 2);
  shutdown(peer, SHUT_WR);
  const std::vector<TcpEvent> ev = settle();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].kind, TcpEvent::Kind::kInputEnded);
  server.send(id, "RPRT 0\n");
  // Closing right after send() must not drop the answer still on its way.
  server.close(id);
  EXPECT_EQ(readAll(peer), "RPRT 0\n");
  EXPECT_EQ(server.clientCount(), 0);
}

TEST_F(TcpServerTest, AVanishedClientEndsItsInput) {
  const int peer = connectPeer();
  settle();
  ::close(peer);
  // TearDown() would otherwise close the same number again, which may by then belong to another
  // descriptor.
  peers.clear();
  bool closed = false;
  for (const TcpEvent& e : settle()) closed = closed || e.kind == TcpEvent::Kind::kInputEnded;
  EXPECT_TRUE(closed);
}

TEST_F(TcpServerTest, AWakeMakesTheDescriptorReadableOnce) {
  pollfd p{server.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  server.wake();
  EXPECT_EQ(poll(&p, 1, 0), 1);
  std::vector<TcpEvent> ev;
  server.takeEvents(ev);
  // A wake carries no event; taking events merely uses it up, and the descriptor is quiet again.
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

TEST(TcpServerListen, APortInUseIsAReason) {
  PosixTcpServer first{{}}, second{{}};
  std::string why;
  ASSERT_TRUE(first.listen(ListenAddress{"127.0.0.1", "0"}, why));
  // The port the first server was given is asked for by number, so the bind fails and why holds
  // the system's own message.
  EXPECT_FALSE(second.listen(ListenAddress{"127.0.0.1", std::to_string(first.boundPort())}, why));
  EXPECT_EQ(why, "Address already in use");
}

}  // namespace
}  // namespace quillon
