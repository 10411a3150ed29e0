// Programs sharing the radio through Quillon's rig server: Debian's rigctl (Hamlib's network
// rig client) against the real program against the simulated radio, each request checked on
// the bus and on the screen.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/rig_clients.hpp"
#include "e2e/screen_steps.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

using namespace screens;

constexpr unsigned kIc751a = 0x1C;
constexpr int kStatusRow = 22;

std::string statusLine(int port, int clients) {
  return "Rig sharing on 127.0.0.1:" + std::to_string(port) + ": " + std::to_string(clients) +
         (clients == 1 ? " client" : " clients");
}

// The IC-751A's main menu, with sharing asked for on this port.
void startSharing(Harness& h, const std::string& setting) {
  h.startSim({"--address", "1C", "--fast", "--log"});
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  QuillonOptions o;
  o.env.push_back({"QUILLON_RIGCTLD", setting});
  h.startQuillon(o);
  skipClockPrompts(h);
  waitForMainMenu(h);
}

class RigSharing : public ::testing::Test {
 protected:
  void start() {
    port = freeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(startSharing(h, std::to_string(port)));
    ASSERT_TRUE(h.waitForText(kStatusRow, 1, statusLine(port, 0))) << h.screenText();
  }
  RigctlResult rigctl(const std::vector<std::string>& commands) {
    return runRigctl(h, port, commands);
  }
  // The frames heard since `from`, once the bus has been quiet a while.
  std::vector<std::string> framesSince(size_t from) {
    h.waitForQuietBus(Ms{300});
    std::vector<std::string> out;
    for (size_t i = from; i < h.heard().size(); ++i) out.push_back(h.heard()[i].frame);
    return out;
  }

  Harness h;
  int port = 0;
};

TEST_F(RigSharing, RigctlReadsAndTunesTheRadioAndTheScreenFollows) {
  ASSERT_NO_FATAL_FAILURE(start());

  // The first read finds the band edges and the mode unknown: they are read from the radio.
  RigctlResult r = rigctl({"f"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "14200000\n");
  std::vector<std::string> frames = framesSince(0);
  EXPECT_NE(std::find(frames.begin(), frames.end(), commandFrame(kIc751a, 0x02)), frames.end());
  EXPECT_NE(std::find(frames.begin(), frames.end(), commandFrame(kIc751a, 0x03)), frames.end());
  EXPECT_NE(std::find(frames.begin(), frames.end(), commandFrame(kIc751a, 0x04)), frames.end());
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(14'200'000))) << h.screenText();
  EXPECT_TRUE(h.firstSeen(kStatusRow, 1, statusLine(port, 1))) << "the client was not counted";
  EXPECT_TRUE(h.waitForText(kStatusRow, 1, statusLine(port, 0))) << h.screenText();

  // From then on reads are answered from what the program keeps: nothing goes on the bus.
  RawClient c(h, port);
  size_t mark = h.heard().size();
  c.send("f\nm\nv\nt\ns\n");
  // Waited for by the tail of all five answers: a shorter text is found in "2400\nVFOA\n" too.
  EXPECT_EQ(c.readUntil("VFOA\n0\n0\nVFOA\n"), "14200000\nUSB\n2400\nVFOA\n0\n0\nVFOA\n");
  EXPECT_TRUE(framesSince(mark).empty());

  // Each set is the frame the same change typed at the keyboard sends, and the screen shows it.
  mark = h.heard().size();
  c.send("F 14074000\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  EXPECT_EQ(framesSince(mark), std::vector<std::string>{frequencySetFrame(kIc751a, 14'074'000)});
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(14'074'000))) << h.screenText();

  mark = h.heard().size();
  c.send("M LSB 0\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  EXPECT_EQ(framesSince(mark), std::vector<std::string>{commandFrame(kIc751a, 0x06, "00")});
  EXPECT_TRUE(h.waitForText(2, 63, " LSB  ")) << h.screenText();

  // VFO B as F8 selects it: VFO Set, then frequency and mode read.
  mark = h.heard().size();
  c.send("V VFOB\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  EXPECT_EQ(framesSince(mark),
            (std::vector<std::string>{commandFrame(kIc751a, 0x07, "01"),
                                      commandFrame(kIc751a, 0x03), commandFrame(kIc751a, 0x04)}));
  EXPECT_TRUE(h.waitForText(2, 74, "VFO B")) << h.screenText();
  c.send("v\n");
  EXPECT_EQ(c.readUntil("\n"), "VFOB\n");
  EXPECT_NE(h.simState().find(" vfo=B "), std::string::npos) << h.simState();

  // Refusals: no PTT on these radios, and a frequency outside the band edges is not wrapped.
  mark = h.heard().size();
  c.send("T 1\nF 40000000\n");
  EXPECT_EQ(c.readUntil("RPRT -9\n"), "RPRT -11\nRPRT -9\n");
  EXPECT_TRUE(framesSince(mark).empty());
  // rigctl reports a refusal on standard output, with its traces.
  r = rigctl({"T", "currVFO", "1"});
  EXPECT_NE(r.out.find("Feature not available"), std::string::npos) << r.out;
  r = rigctl({"F", "currVFO", "40000000"});
  EXPECT_NE(r.out.find("Command rejected by the rig"), std::string::npos) << r.out;

  // The manual's example of tuning through the program, word for word, moves the radio: rigctl
  // says nothing and exits 0 when a set's words do not parse.
  std::ifstream pageFile(std::string(QUILLON_SOURCE_DIR) + "/man/quillon.1");
  const std::string page{std::istreambuf_iterator<char>(pageFile), {}};
  const std::string prefix = "\nrigctl \\-m 2 \\-r 127.0.0.1:4532 ";
  const size_t at = page.find(prefix);
  ASSERT_NE(at, std::string::npos) << "no rigctl example in quillon(1)";
  std::istringstream example(
      page.substr(at + prefix.size(), page.find('\n', at + 1) - at - prefix.size()));
  std::vector<std::string> words{std::istream_iterator<std::string>(example), {}};
  r = rigctl(words);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Invalid"), std::string::npos) << r.out;
  EXPECT_NE(h.simState().find(" vfo=B frequency=14.074000 "), std::string::npos) << h.simState();
}

// Hamlib's clients in VFO mode name the VFO of every request. The radio reads and sets only the
// VFO in use, so the other one is switched to and back: its own value is read and set, and the
// operator's VFO is the one in use afterwards.
TEST_F(RigSharing, VfoAwareClientsReadAndSetVfoBAndLeaveVfoAInUse) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto vfoState = [this] {
    const std::string s = h.simState();
    return s.substr(s.find(" vfoa="));
  };
  RigctlResult r = rigctl({"-o", "F", "VFOB", "14100000", "f", "VFOB", "f", "VFOA"});
  EXPECT_EQ(r.out, "14100000\n14200000\n") << r.err;
  EXPECT_EQ(vfoState(), " vfoa=14.200000 vfob=14.100000");
  EXPECT_NE(h.simState().find(" vfo=A "), std::string::npos) << h.simState();
  EXPECT_TRUE(h.waitForText(2, 74, "VFO A")) << h.screenText();

  // Hamlib's Python binding, a library client as WSJT-X and fldigi are.
  r = runHamlibPython(h, port,
                      "import os, Hamlib\n"
                      "Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)\n"
                      "rig = Hamlib.Rig(Hamlib.RIG_MODEL_NETRIGCTL)\n"
                      "rig.set_conf('rig_pathname', '127.0.0.1:' + os.environ['HAMLIB_PORT'])\n"
                      "rig.open()\n"
                      "print(int(rig.get_freq(Hamlib.RIG_VFO_B)))\n"
                      "rig.set_freq(Hamlib.RIG_VFO_B, 7050000)\n"
                      "print(int(rig.get_freq(Hamlib.RIG_VFO_A)))\n"
                      "rig.close()\n");
  EXPECT_EQ(r.out, "14100000\n14200000\n") << r.err;
  EXPECT_EQ(vfoState(), " vfoa=14.200000 vfob=7.050000");

  // Without naming VFOs: the one selected is the one read.
  r = rigctl({"V", "VFOB", "f"});
  EXPECT_EQ(r.out, "7050000\n") << r.err;
  EXPECT_NE(h.simState().find(" vfo=B "), std::string::npos) << h.simState();
  EXPECT_TRUE(h.waitForText(2, 74, "VFO B")) << h.screenText();
}

// The monitor file records a client's set as it records the same set typed at the keyboard.
TEST_F(RigSharing, TheMonitorFileCannotTellAClientFromTheOperator) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(readBandEdges(h, kIc751a, "    0.10000 mHZ to    30.00000 mHZ  "));
  h.type("x");  // monitoring on, before the key that follows is read
  // Typed: frequency entry.
  h.type("f");
  ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ")) << h.screenText();
  h.type("14.074");
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc751a, 14'074'000)));
  ASSERT_TRUE(h.waitForQuietBus(Ms{300}));
  const std::string typed = h.readFile("MONITOR.QLN").value_or("");
  // From a client: the same frequency again.
  RawClient c(h, port);
  c.send("F 14074000\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  ASSERT_TRUE(h.waitForQuietBus(Ms{300}));
  const std::string both = h.readFile("MONITOR.QLN").value_or("");
  ASSERT_GT(both.size(), typed.size());
  const std::string fromClient = both.substr(typed.size());
  // The typed record, from its name line on: the echo and the acknowledgement follow it.
  const size_t at = typed.rfind("------> Frequency Set");
  ASSERT_NE(at, std::string::npos) << typed;
  EXPECT_EQ(fromClient, typed.substr(at)) << typed << "\n---\n" << fromClient;
}

TEST_F(RigSharing, AnswersTheOpeningOfANetworkClientAsRigctldDoes) {
  ASSERT_NO_FATAL_FAILURE(start());
  RawClient c(h, port);
  c.send("\\chk_vfo\n");
  EXPECT_EQ(c.readUntil("\n"), "1\n");
  c.send("\\dump_state\n");
  const std::string state = c.readUntil("done\n");
  // Protocol 1, Hamlib's IC-751A model, the catalog model's range until the edges are read.
  EXPECT_EQ(state.rfind("1\n3025\n0\n100000.000000 30000000.000000 0x3f -1 -1 ", 0), 0u) << state;
  EXPECT_NE(state.find("\nrig_model=3025\n"), std::string::npos) << state;
  c.send("+\\get_vfo_info VFOA\n");
  EXPECT_EQ(c.readUntil("RPRT"),
            "get_vfo_info: VFOA\nFreq: 14200000\nMode: USB\nWidth: 2400\nSplit: 0\nSatMode: 0\n"
            "RPRT 0\n");
  c.send(";f m\n");
  EXPECT_EQ(c.readUntil("\n2400\n"), "get_freq:;Frequency: 14200000;RPRT 0\nUSB\n2400\n");
  c.send("\\set_level AF 0.5\nZ\n_\n");
  EXPECT_EQ(c.readUntil("Quillon\n"), "RPRT -4\nRPRT -4\nIC-751A through Quillon\n");
  c.send("q\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  EXPECT_TRUE(c.waitForClose());
}

// CR alone ends a request as LF does, and CR LF is one end with no second answer: each request
// on a connection of its own, as rigctld answers it.
TEST_F(RigSharing, ARequestEndedByCarriageReturnAloneIsAnswered) {
  ASSERT_NO_FATAL_FAILURE(start());
  struct Case {
    const char* request;
    const char* answer;
  };
  for (const Case& c : {Case{"f\r", "14200000\n"}, Case{"f\rm\r", "14200000\nUSB\n2400\n"},
                        Case{"\\get_freq\r", "14200000\n"}, Case{"F 7074000\r", "RPRT 0\n"},
                        Case{"f\r\n\r\nv\r", "7074000\nVFOA\n"}}) {
    RawClient client(h, port);
    client.send(c.request);
    EXPECT_EQ(client.readUntil(c.answer), c.answer) << c.request;
    client.send("q\r\n");
    EXPECT_EQ(client.readUntil("\n"), "RPRT 0\n") << c.request;
    EXPECT_TRUE(client.waitForClose()) << c.request;
  }
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(7'074'000))) << h.screenText();
}

TEST_F(RigSharing, EightClientsAtMostAndNoLineBeyondTheLimit) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(std::make_unique<RawClient>(h, port));
  ASSERT_TRUE(h.waitForText(kStatusRow, 1, statusLine(port, 8))) << h.screenText();
  // A ninth and a tenth are each read until their first request, so that they see the answer
  // rather than a connection reset: the eight holders have not been idle long.
  for (const char* request : {"\\chk_vfo\n", "\\dump_state\n\\chk_vfo\n"}) {
    RawClient late(h, port);
    late.send(request);
    EXPECT_EQ(late.readUntil("\n"), "RPRT -9\n") << request;
    EXPECT_TRUE(late.waitForClose()) << request;
  }
  EXPECT_TRUE(h.waitForText(kStatusRow, 1, statusLine(port, 8))) << h.screenText();

  // A line over 4096 bytes is refused once and its rest dropped; the client is still served.
  RawClient& c = *clients[0];
  c.send(std::string(5000, 'f') + "\nv\n");
  EXPECT_EQ(c.readUntil("VFOA\n"), "RPRT -1\nVFOA\n");
  // The others were not held up, nor the operator.
  clients[7]->send("v\n");
  EXPECT_EQ(clients[7]->readUntil("\n"), "VFOA\n");
  clients.clear();
  ASSERT_TRUE(h.waitForText(kStatusRow, 1, statusLine(port, 0))) << h.screenText();
  EXPECT_TRUE(menuKey(h, '0'));
}

// A short session like WSJT-X's with four clients at once: each opens with chk_vfo and
// dump_state and polls f, m, v, s and t; one of them changes band with F and M.
TEST_F(RigSharing, FourPollingClientsAndABandChange) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<RawClient>(h, port));
    clients.back()->send("\\chk_vfo\n");
    EXPECT_EQ(clients.back()->readUntil("\n"), "1\n");
    clients.back()->send("\\dump_state\n");
    EXPECT_EQ(clients.back()->readUntil("done\n").substr(0, 7), "1\n3025\n");
  }
  ASSERT_TRUE(h.waitForText(kStatusRow, 1, statusLine(port, 4))) << h.screenText();
  auto poll = [&](const std::string& hz) {
    for (auto& c : clients) {
      c->send("f\n");
      EXPECT_EQ(c->readUntil("\n"), hz + "\n");
      c->send("m\n");
      EXPECT_EQ(c->readUntil("\n2400\n"), "USB\n2400\n");
      c->send("v\n");
      EXPECT_EQ(c->readUntil("\n"), "VFOA\n");
      c->send("s\n");
      EXPECT_EQ(c->readUntil("VFOA\n"), "0\nVFOA\n");
      c->send("t\n");
      EXPECT_EQ(c->readUntil("\n"), "0\n");
    }
  };
  poll("14200000");
  const size_t mark = h.heard().size();
  clients[2]->send("F 7074000\nM USB 0\n");
  EXPECT_EQ(clients[2]->readUntil("RPRT 0\nRPRT 0\n"), "RPRT 0\nRPRT 0\n");
  EXPECT_EQ(framesSince(mark), (std::vector<std::string>{frequencySetFrame(kIc751a, 7'074'000),
                                                         commandFrame(kIc751a, 0x06, "01")}));
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(7'074'000))) << h.screenText();
  poll("7074000");
  poll("7074000");
}

// A client that sends many sets at once does not keep the operator's menu keys waiting: they
// are read between its requests.
TEST_F(RigSharing, AFloodOfSetsLeavesTheMenuKeysTheirTurn) {
  ASSERT_NO_FATAL_FAILURE(start());
  RawClient c(h, port);
  c.send("f\n");
  EXPECT_EQ(c.readUntil("\n"), "14200000\n");
  const size_t mark = h.heard().size();
  std::string many;
  for (int i = 0; i < 10; ++i) many += "F " + std::to_string(7'000'000 + 1000 * i) + "\n";
  c.send(many);
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc751a, 7'000'000)));
  h.type("0");  // a menu key: frequency and mode read
  ASSERT_TRUE(h.waitForHeard(commandFrame(kIc751a, 0x03))) << h.screenText();
  std::string answers;
  for (int i = 0; i < 10; ++i) answers += "RPRT 0\n";
  EXPECT_EQ(c.readUntil(answers), answers);
  const std::vector<std::string> frames = framesSince(mark);
  const auto read = std::find(frames.begin(), frames.end(), commandFrame(kIc751a, 0x03));
  const auto last = std::find(frames.begin(), frames.end(), frequencySetFrame(kIc751a, 7'009'000));
  ASSERT_NE(read, frames.end());
  ASSERT_NE(last, frames.end());
  EXPECT_LT(read, last) << "the key waited for all ten sets";
}

// On a bus paced at 1200 baud the band-edge reply outlasts the pacing wait; a first set, which
// must read the edges, does not send its frame into the reply's tail.
TEST(RigSharingPaced, AFirstSetReadsTheBandEdgesAndWaitsForThem) {
  Harness h;
  const int port = freeLoopbackPort();
  // Paced; no CONFIG.QLN: the IC-735.
  ASSERT_NO_FATAL_FAILURE(startSharing(h, port, {"--address", "04", "--log"}));
  RawClient c(h, port);
  c.send("F 14074000\nF 21074000\n");
  EXPECT_EQ(c.readUntil("RPRT 0\nRPRT 0\n"), "RPRT 0\nRPRT 0\n");
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(21'074'000))) << h.screenText();
  c.send("f\n");
  EXPECT_EQ(c.readUntil("\n"), "21074000\n");
}

// The IC-7300's bus does not echo, so only the radio's acknowledgement tells that a set got
// through: a set at the upper band edge tunes there, and one lost in a collision is sent again
// and ends where it was asked to, on the radio, on the screen and in the answer to f.
TEST(RigSharingPaced, ASetAtTheUpperEdgeOrLostOnTheBusEndsOnTheRadio) {
  Harness h;
  const int port = freeLoopbackPort();
  ASSERT_NO_FATAL_FAILURE(startSharing(h, port, {"--model", "IC-7300", "--baud", "19200", "--log"},
                                       {{"QUILLON_RADIO", "IC-7300"}, {"QUILLON_BAUD", "19200"}}));
  RawClient c(h, port);
  c.send("F VFOA 74800000\nf\n");
  EXPECT_EQ(c.readUntil("RPRT 0\n74800000\n"), "RPRT 0\n74800000\n");
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(74'800'000))) << h.screenText();
  ASSERT_TRUE(h.waitForQuietBus(Ms(300)));
  EXPECT_NE(h.simState().find(" frequency=74.800000 "), std::string::npos) << h.simState();

  const size_t collisions = h.collisions().size();
  ASSERT_EQ(h.sim("collide"), "ok");
  c.send("F 7050000\nf\n");
  EXPECT_EQ(c.readUntil("RPRT 0\n7050000\n"), "RPRT 0\n7050000\n");
  EXPECT_EQ(h.collisions().size(), collisions + 1);
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(7'050'000))) << h.screenText();
  ASSERT_TRUE(h.waitForQuietBus(Ms(300)));
  EXPECT_NE(h.simState().find(" frequency=7.050000 "), std::string::npos) << h.simState();
}

// The radio's device goes away while a client's set waits for the radio's answer: the absorbed
// read error leads back to the port step, which finds no device and ends with the fatal report.
// The set and the rest of its line are answered as that report comes up, not after its Enter,
// and once only; the program then ends with the connection closed.
TEST(RigSharingDeviceGone, TheSetTheDeviceWentAwayDuringIsAnsweredAsTheReportComesUp) {
  constexpr unsigned kIc7300 = 0x94;
  Harness h;
  const int port = freeLoopbackPort();
  h.startSim({"--model", "IC-7300", "--baud", "19200", "--reply-delay", "300", "--log"});
  // Reached through a link that goes with the device, so that no other program's terminal given
  // the freed number is found again at the port step.
  const std::string link = h.dir() + "/com1";
  ASSERT_EQ(::symlink(h.simPty().c_str(), link.c_str()), 0);
  QuillonOptions o;
  o.com1 = link;
  o.env = {{"QUILLON_RADIO", "IC-7300"},
           {"QUILLON_BAUD", "19200"},
           {"QUILLON_RIGCTLD", std::to_string(port)}};
  h.startQuillon(o);
  waitForMainMenu(h);

  RawClient c(h, port);
  c.send("f\n");  // the band edges are read on the way, so that the set goes out at once
  const std::string first = c.readUntil("\n");
  ASSERT_EQ(first.find("RPRT"), std::string::npos) << first;
  c.send("+F 7074000 f ;m\n");
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc7300, 7'074'000))) << h.screenText();
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(h.sim("hangup"), "ok");
  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  68 at PC Counter ");
  const std::string cutOff = "set_freq: 7074000\nRPRT -6\nRPRT -6\nget_mode:;RPRT -6\n";
  EXPECT_EQ(c.readUntil(";RPRT -6\n"), cutOff);
  // Another client meanwhile is answered at once too.
  RawClient other(h, port);
  other.send("f\n");
  EXPECT_EQ(other.readUntil("\n"), "RPRT -6\n");
  EXPECT_EQ(h.text(2, 1, 23), "Press ENTER to continue");

  h.type(keys::kEnter);
  const std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1);
  EXPECT_TRUE(c.waitForClose());
  EXPECT_EQ(c.received(), first + cutOff);
}

TEST(RigSharingOff, APortThatCannotBeBoundIsOneLineAndTheProgramRunsOn) {
  Harness h;
  // Held by the test for the whole run.
  const int held = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(held, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);

  ASSERT_NO_FATAL_FAILURE(startSharing(h, std::to_string(port)));
  EXPECT_TRUE(h.firstSeenAnywhere("quillon: rig sharing on 127.0.0.1:" + std::to_string(port) +
                                  " is off: Address already in use"))
      << h.screenText();
  EXPECT_EQ(h.text(kStatusRow, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(menuKey(h, '0'));
  ::close(held);
}

}  // namespace
}  // namespace e2e
