#include "rigshare/rig_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/locations.hpp"
#include "core/program_flow.hpp"
#include "platform/errors.hpp"
#include "unit/rigshare/fake_rig_control.hpp"

namespace quillon {
namespace {

// Connections as the server sees them: events to hand out, and what it sent and did.
class FakeTcp : public TcpServer {
 public:
  int fd() const override { return -1; }
  void takeEvents(std::vector<TcpEvent>& events) override {
    events.insert(events.end(), pending.begin(), pending.end());
    pending.clear();
  }
  void send(int client, std::string_view bytes) override { sent[client] += bytes; }
  void close(int client) override { closed.insert(client); }
  void setReading(int client, bool reading) override { this->reading[client] = reading; }
  int clientCount() const override { return 0; }
  void wake() override { ++wakes; }

  void open(int c) {
    pending.push_back({TcpEvent::Kind::kOpened, c, {}, "127.0.0.1:" + std::to_string(c), true});
  }
  void data(int c, std::string bytes) {
    pending.push_back({TcpEvent::Kind::kData, c, std::move(bytes), {}, false});
  }
  void ended(int c) { pending.push_back({TcpEvent::Kind::kInputEnded, c, {}, {}, false}); }
  void gone(int c) { pending.push_back({TcpEvent::Kind::kClosed, c, {}, {}, false}); }
  void hungUp(int c) { pending.push_back({TcpEvent::Kind::kHungUp, c, {}, {}, false}); }

  std::vector<TcpEvent> pending;
  std::map<int, std::string> sent;
  std::set<int> closed;
  std::map<int, bool> reading;
  int wakes = 0;
};

class StepClock : public MonotonicClock {
 public:
  int64_t nowNs() override { return now; }
  int64_t now = 1'000'000'000'000;
};

class RigServerTest : public ::testing::Test {
 protected:
  FakeTcp tcp;
  FakeRigControl rig;
  StepClock clock;
  std::vector<int> counts;
  RigServer server{tcp, rig, clock, [this](int n) { counts.push_back(n); }};
};

TEST_F(RigServerTest, AnswersOneLineOfEveryClientARunAndCountsThem) {
  tcp.open(1);
  tcp.open(2);
  tcp.data(1, "F 7074000\nf\n");
  tcp.data(2, "v\nm");  // the last line is not complete yet
  EXPECT_TRUE(server.readReady());
  server.serve();
  EXPECT_EQ(tcp.sent[1], "RPRT 0\n");
  EXPECT_EQ(tcp.sent[2], "VFOA\n");
  // What is left is announced by a wake, as no byte will come for it.
  EXPECT_EQ(tcp.wakes, 1);
  EXPECT_TRUE(server.readReady());
  server.serve();
  EXPECT_EQ(tcp.sent[1], "RPRT 0\n7074000\n");
  EXPECT_EQ(tcp.wakes, 1);
  EXPECT_FALSE(server.readReady());
  tcp.data(2, "\n");
  EXPECT_TRUE(server.readReady());
  server.serve();
  EXPECT_EQ(tcp.sent[2], "VFOA\nUSB\n2400\n");
  EXPECT_EQ(counts, (std::vector<int>{0, 2}));
}

TEST_F(RigServerTest, AClientThatEndedItsInputIsAnsweredBeforeItIsClosed) {
  tcp.open(1);
  tcp.data(1, "f\n");
  tcp.ended(1);
  EXPECT_TRUE(server.readReady());
  EXPECT_TRUE(tcp.closed.empty());
  server.serve();
  EXPECT_EQ(tcp.sent[1], "14074000\n");
  EXPECT_EQ(tcp.closed, std::set<int>{1});
  EXPECT_EQ(counts.back(), 0);
}

TEST_F(RigServerTest, QuitAndOverlongLines) {
  tcp.open(1);
  tcp.data(1, std::string(kRigLineMax + 1, 'f') + "\nq\nf\n");
  while (server.readReady()) server.serve();
  // The rest after q is not answered: the connection is gone.
  EXPECT_EQ(tcp.sent[1], "RPRT -1\nRPRT 0\n");
  EXPECT_EQ(tcp.closed, std::set<int>{1});
}

TEST_F(RigServerTest, AClientWithManyLinesWaitingIsNotReadUntilTheyAreAnswered) {
  tcp.open(1);
  std::string many;
  for (size_t i = 0; i < RigLineReader::kQueuedLinesMax; ++i) many += "v\n";
  tcp.data(1, many);
  server.readReady();
  EXPECT_FALSE(tcp.reading[1]);
  server.serve();
  EXPECT_TRUE(tcp.reading[1]);
}

// A client's requests that arrive while the handler waits for the bus are not served in that
// run: the foreground reads its keys between runs.
TEST_F(RigServerTest, RequestsArrivingDuringARunWaitForTheNextRun) {
  class Nested : public FakeRigControl {
   public:
    int setFrequencyHz(double hz) override {
      tcp->data(1, "f\n");
      nestedCollect = server->readReady();  // as the pacing wait's look at the sockets
      return FakeRigControl::setFrequencyHz(hz);
    }
    FakeTcp* tcp = nullptr;
    RigServer* server = nullptr;
    bool nestedCollect = true;
  } nested;
  StepClock clock;
  RigServer s(tcp, nested, clock, nullptr);
  nested.tcp = &tcp;
  nested.server = &s;
  tcp.open(1);
  tcp.data(1, "F 7074000\n");
  ASSERT_TRUE(s.readReady());
  s.serve();
  EXPECT_FALSE(nested.nestedCollect);
  EXPECT_EQ(tcp.sent[1], "RPRT 0\n");
  EXPECT_TRUE(s.readReady());
  s.serve();
  EXPECT_EQ(tcp.sent[1], "RPRT 0\n7074000\n");
}

// While a whole-line prompt is typed only keepSafe() runs after each look: an unkey that falls
// due goes out at once, and every request, the keyer's own among them, waits for the handler.
TEST(RigServerSafety, KeepSafeUnkeysAtOnceWhatFallsDueAndAnswersNothing) {
  struct Case {
    const char* what;
    std::function<void(FakeTcp&, StepClock&)> act;
    bool unkeys;
  };
  const Case cases[] = {
      {"the keyer's input ends behind a request",
       [](FakeTcp& t, StepClock&) {
         t.data(1, "t\n");
         t.ended(1);
       },
       true},
      {"the keyer's connection fails", [](FakeTcp& t, StepClock&) { t.gone(1); }, true},
      {"the keyer hangs up with requests unread", [](FakeTcp& t, StepClock&) { t.hungUp(1); },
       true},
      {"the transmit time runs out",
       [](FakeTcp&, StepClock& c) { c.now += RigServer::TransmitRules{}.limitNs; }, true},
      {"the keyer asks again", [](FakeTcp& t, StepClock&) { t.data(1, "t\n"); }, false},
      {"another client goes", [](FakeTcp& t, StepClock&) { t.ended(2); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTcp tcp;
    FakeRigControl rig;
    StepClock clock;
    RigServer server(tcp, rig, clock, nullptr);
    rig.id.catPtt = true;
    rig.keyedAt = clock.now;
    tcp.open(1);
    tcp.open(2);
    tcp.data(1, "T 1\n");
    ASSERT_TRUE(server.readReady());
    server.serve();
    ASSERT_TRUE(rig.keyed);

    c.act(tcp, clock);
    tcp.data(2, "f\n");
    server.readReady();
    server.keepSafe();
    EXPECT_EQ(rig.keyed, !c.unkeys);
    EXPECT_EQ(rig.calls.back(), c.unkeys ? "T 0 at once" : "T 1 127.0.0.1:1");
    EXPECT_EQ(tcp.sent[1], "RPRT 0\n");
    EXPECT_EQ(tcp.sent[2], "");

    // The handler, once it runs, answers what waited and sends no second unkey.
    while (server.readReady()) server.serve();
    EXPECT_EQ(tcp.sent[2], "14074000\n");
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "T 0 "), 0);
  }
}

// An unkey the bus lost leaves the transmitter keyed, so it stays due: tried again by the next
// run and the next look of keepSafe(), each wait bounded so that it cannot spin, until the radio
// takes it. A client that keys it afterwards takes it over.
TEST_F(RigServerTest, AnUnkeyTheBusLostStaysDueUntilTheRadioTakesIt) {
  rig.id.catPtt = true;
  rig.keyedAt = clock.now;
  tcp.open(1);
  tcp.data(1, "T 1\n");
  ASSERT_TRUE(server.readReady());
  server.serve();
  ASSERT_TRUE(rig.keyed);

  rig.lostUnkeys = 3;  // both of the run's tries and keepSafe's first
  tcp.gone(1);
  ASSERT_TRUE(server.readReady());
  server.serve();
  EXPECT_TRUE(rig.keyed);
  EXPECT_GT(tcp.wakes, 0);
  // The next try is no sooner than the wait allows, in a prompt too.
  ASSERT_TRUE(server.deadlineNs());
  EXPECT_EQ(*server.deadlineNs(), clock.now + RigServer::kUnkeyRetryNs);
  server.keepSafe();
  EXPECT_EQ(rig.calls.back(), "T 0 at once");
  EXPECT_TRUE(rig.keyed);
  server.keepSafe();
  EXPECT_FALSE(rig.keyed);
  EXPECT_FALSE(server.readReady());
  EXPECT_FALSE(server.deadlineNs());

  // A client's own T 0 lost: RPRT -5, and still due.
  tcp.open(2);
  tcp.data(2, "T 1\nT 0\n");
  while (server.readReady()) server.serve();
  EXPECT_EQ(tcp.sent[2], "RPRT 0\nRPRT 0\n");
  rig.lostUnkeys = 1;
  tcp.data(2, "T 1\nT 0\n");
  ASSERT_TRUE(server.readReady());
  server.serve();
  ASSERT_TRUE(server.readReady());
  server.serve();
  EXPECT_EQ(tcp.sent[2], "RPRT 0\nRPRT 0\nRPRT 0\nRPRT -5\n");
  EXPECT_FALSE(rig.keyed) << "the next run tried it again";
}

// A client that may not transmit is refused the transmitter and takes nothing over from the
// client that keyed it: that client's leaving still unkeys it.
TEST_F(RigServerTest, ARefusedKeyingLeavesTheKeyerInCharge) {
  rig.id.catPtt = true;
  rig.keyedAt = clock.now;
  tcp.open(1);
  tcp.pending.push_back({TcpEvent::Kind::kOpened, 2, {}, "192.0.2.7:2", false});
  tcp.data(1, "T 1\n");
  ASSERT_TRUE(server.readReady());
  server.serve();
  ASSERT_TRUE(rig.keyed);
  for (const char* request : {"T 1\n", "+T 1\n"}) {
    tcp.data(2, request);
    while (server.readReady()) server.serve();
  }
  EXPECT_EQ(tcp.sent[2], "RPRT -19\nset_ptt: 1\nRPRT -19\n");
  ASSERT_TRUE(rig.keyed);

  tcp.gone(1);
  server.readReady();
  server.keepSafe();
  EXPECT_FALSE(rig.keyed);
  EXPECT_EQ(rig.calls.back(), "T 0 at once");
}

// While a failure report stands only keepSafe() runs too, yet no client waits for the report's
// Enter: what waits, taken before the report began or during it, is answered at once as with
// the port closed, and nothing of it is carried out.
TEST_F(RigServerTest, WhileAReportStandsKeepSafeAnswersEveryWaitingLineAtOnce) {
  rig.id.catPtt = true;
  tcp.open(1);
  tcp.open(2);
  tcp.data(1, "f\nT 1\n");
  tcp.data(2, "f\n");
  ASSERT_TRUE(server.readReady());
  server.serve();  // one line each; client 1's T 1 is left for the next run
  ASSERT_EQ(tcp.sent[1], "14074000\n");
  rig.calls.clear();

  rig.reporting = true;
  // No byte will come for the line left: it is due at once.
  EXPECT_EQ(server.deadlineNs(), clock.now);
  tcp.data(2, "F 7000000\nq\n");
  server.readReady();
  server.keepSafe();
  EXPECT_EQ(tcp.sent[1], "14074000\nRPRT -6\n");
  EXPECT_EQ(tcp.sent[2], "14074000\nRPRT -6\nRPRT 0\n");
  EXPECT_EQ(tcp.closed, std::set<int>{2});
  EXPECT_TRUE(rig.calls.empty());
  EXPECT_FALSE(rig.keyed);
  EXPECT_EQ(server.deadlineNs(), std::nullopt);

  // Once the report is gone, requests are carried out again.
  rig.reporting = false;
  tcp.data(1, "T 1\n");
  server.keepSafe();
  EXPECT_EQ(tcp.sent[1], "14074000\nRPRT -6\n");
  ASSERT_TRUE(server.readReady());
  server.serve();
  EXPECT_EQ(tcp.sent[1], "14074000\nRPRT -6\nRPRT 0\n");
  EXPECT_TRUE(rig.keyed);
}

// A failure that comes up while a request is carried out (the device gone during the pacing
// wait) leaves the handler as an exception. The request it cut off and the rest of its line are
// answered once, as with the port closed, each in its own form: by the report as it comes up
// (keepSafe), or by the next run where no report stands; none of them is carried out again. The
// end of the program answers nothing: the connections close with it.
TEST(RigServerCutOff, TheRequestAFailureCutOffIsAnsweredOnceAndNeverCarriedOut) {
  struct Throwing : FakeRigControl {
    int setFrequencyHz(double f) override {
      calls.push_back("F " + std::to_string(static_cast<int64_t>(f)));
      if (programEnds) throw ProgramEnd{1, true};
      throw Failure{err::kDeviceIo, Location::kSerialRead};
    }
    bool programEnds = false;
  };
  struct Case {
    const char* what;
    bool reported;     // a report comes up for the failure
    bool programEnds;  // the failure is the end of the program
  };
  const Case cases[] = {
      {"the report answers", true, false},
      {"the next run answers where no report stands", false, false},
      {"the program ends", false, true},
  };
  const std::string cutOff = "set_freq: 7074000\nRPRT -6\nRPRT -6\nget_mode:;RPRT -6\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTcp tcp;
    Throwing rig;
    rig.programEnds = c.programEnds;
    StepClock clock;
    RigServer server(tcp, rig, clock, nullptr);
    tcp.open(1);
    tcp.open(2);
    tcp.data(1, "+F 7074000 f ;m\nf\n");
    ASSERT_TRUE(server.readReady());
    if (c.programEnds) {
      EXPECT_THROW(server.serve(), ProgramEnd);
    } else {
      EXPECT_THROW(server.serve(), Failure);
    }
    EXPECT_EQ(tcp.sent[1], "");
    rig.reporting = c.reported;
    tcp.data(2, "f\n");
    server.readReady();
    if (c.reported) {
      EXPECT_EQ(server.deadlineNs(), clock.now);
      server.keepSafe();
      EXPECT_EQ(tcp.sent[1], cutOff + "RPRT -6\n");
      EXPECT_EQ(tcp.sent[2], "RPRT -6\n");
      rig.reporting = false;  // the operator's Enter
    }
    while (server.readReady()) server.serve();
    EXPECT_EQ(rig.calls, std::vector<std::string>{"F 7074000"});
    if (c.programEnds) {
      // Nothing of the line the end cut off is kept for later.
      EXPECT_EQ(tcp.sent[1], "14074000\n");
    } else if (c.reported) {
      EXPECT_EQ(tcp.sent[1], cutOff + "RPRT -6\n");
    } else {
      EXPECT_EQ(tcp.sent[1], cutOff + "14074000\n");
    }
  }
}

// A quit the failure cut off still ends the connection, after the answers before it.
TEST_F(RigServerTest, AQuitAFailureCutOffStillClosesTheConnection) {
  struct Throwing : FakeRigControl {
    int setVfo(RigVfo) override { throw Failure{err::kDeviceTimeout, Location::kSendWrite}; }
  } failing;
  RigServer s(tcp, failing, clock, nullptr);
  tcp.open(1);
  tcp.data(1, "V VFOB q f\n");
  ASSERT_TRUE(s.readReady());
  EXPECT_THROW(s.serve(), Failure);
  failing.reporting = true;
  s.keepSafe();
  EXPECT_EQ(tcp.sent[1], "RPRT -6\nRPRT 0\n");
  EXPECT_EQ(tcp.closed, std::set<int>{1});
}

// A full house: a newcomer is read until its first request, which is refused; a place whose
// holder has sent nothing for the idle time goes to the newcomer instead, the longest silent
// first, and a holder that polls keeps its place however long it stays.
TEST_F(RigServerTest, AFullHouseRefusesANewcomerAfterItsRequestUnlessAPlaceStandsIdle) {
  constexpr int64_t kSecond = 1'000'000'000;
  const int full = RigServer::kMaxClients;
  for (int c = 1; c <= full; ++c) tcp.open(c);
  server.readReady();
  clock.now += 5 * kSecond;
  tcp.data(2, "f\n");  // client 2 polls
  server.readReady();
  server.serve();

  // Not idle long enough: the ninth waits for its request and is refused with its answer.
  tcp.open(9);
  server.readReady();
  EXPECT_TRUE(tcp.closed.empty());
  tcp.data(9, "\\chk");
  server.readReady();
  EXPECT_EQ(tcp.sent[9], "");
  tcp.data(9, "_vfo\n");
  server.readReady();
  EXPECT_EQ(tcp.sent[9], "RPRT -9\n");
  EXPECT_EQ(tcp.closed, std::set<int>{9});
  EXPECT_EQ(counts.back(), full);

  // Client 1 has now been silent 30 s since it connected; 2 polled 25 s ago.
  clock.now += RigServer::kIdleNs - 5 * kSecond;
  tcp.open(10);
  server.readReady();
  EXPECT_EQ(tcp.closed, (std::set<int>{1, 9}));
  tcp.data(10, "f\n");
  server.readReady();
  server.serve();
  EXPECT_EQ(tcp.sent[10], "14074000\n");
  EXPECT_EQ(counts.back(), full);

  // Every holder but 2 is idle now; 2 has still polled within the idle time.
  clock.now += 4 * kSecond;
  for (int c = 11; c < 11 + full - 2; ++c) tcp.open(c);
  server.readReady();
  EXPECT_EQ(tcp.closed.count(2), 0u);
  EXPECT_EQ(tcp.closed.count(10), 0u);
  EXPECT_EQ(tcp.closed.size(), 2u + full - 2);

  // A newcomer that never asks holds its wait only until more newcomers need it.
  for (int c = 100; c <= 100 + RigServer::kMaxRefused; ++c) tcp.open(c);
  server.readReady();
  EXPECT_EQ(tcp.sent[100], "RPRT -9\n");
  EXPECT_EQ(tcp.closed.count(100), 1u);
  EXPECT_EQ(tcp.closed.count(101), 0u);
}

}  // namespace
}  // namespace quillon
