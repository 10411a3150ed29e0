#include "rigshare/operator_control.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "control/scan.hpp"
#include "radiolink/radio_models.hpp"
#include "rigshare/commands.hpp"
#include "rigshare/protocol.hpp"
#include "unit/control/control_fixture.hpp"

namespace quillon::test {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
const Bytes kFrequencyRead{0x03};
const Bytes kModeRead{0x04};
const Bytes kBandEdgeRead{0x02};

class OperatorRigControlTest : public ControlTest {
 protected:
  // The bus hears every frame back, as the catalog's radios' interfaces do.
  OperatorRigControlTest() {
    rig.serial.echo = true;
    rig.serial.radio = [this](const std::vector<uint8_t>& frame) { acknowledgeSets(frame); };
  }
  // The radio's FB for a set (the reads' answers are each case's own).
  void acknowledgeSets(const std::vector<uint8_t>& frame) {
    constexpr size_t kWithoutData = 6, kSubCommandRead = 7;
    const uint8_t command = frame[4];
    const bool set = (command >= 0x05 && command <= 0x08 && frame.size() >= kWithoutData) ||
                     ((command == 0x1A || command == 0x1C) && frame.size() > kSubCommandRead);
    if (set) rig.serial.inject(reply(0xFB, {}));
  }
  OperatorRigControl control{ctx};
};

TEST_F(OperatorRigControlTest, ASetSendsWhatFrequencyEntrySends) {
  setEdges(0.1, 30);
  EXPECT_EQ(control.setFrequencyHz(14'074'000), rigerr::kOk);
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x05, 0x00, 0x40, 0x07, 0x14, 0x00}}));
  EXPECT_NEAR(ctx.radio.frequency, 14.074, 1e-6);
  EXPECT_EQ(ctx.events().state(kSerialSource), SourceState::kOn);
  EXPECT_EQ(beeps(), 0);
}

// The edges themselves are in, as typed entry takes them, and the upper one is sent as it is
// rather than wrapped round to the lower one by the nudge.
TEST_F(OperatorRigControlTest, AFrequencyOutsideTheBandEdgesIsRefusedNotWrapped) {
  const struct {
    double hz;
    int answer;
    Bytes sent;  // the Frequency Set's data, none when refused
  } cases[] = {
      {99'999, rigerr::kRejected, {}},
      {100'000, rigerr::kOk, {0x00, 0x00, 0x10, 0x00, 0x00}},
      {30'000'000, rigerr::kOk, {0x00, 0x00, 0x00, 0x30, 0x00}},
      {30'000'001, rigerr::kRejected, {}},
      {40'000'000, rigerr::kRejected, {}},
  };
  for (const auto& c : cases) {
    setEdges(0.1, 30);
    ctx.radio.frequency = 14.2;
    rig.serial.sent.clear();
    EXPECT_EQ(control.setFrequencyHz(c.hz), c.answer) << c.hz;
    std::vector<Bytes> expected;
    if (!c.sent.empty()) {
      expected.push_back({0x05});
      expected.back().insert(expected.back().end(), c.sent.begin(), c.sent.end());
    }
    EXPECT_EQ(commands(), expected) << c.hz;
    EXPECT_EQ(control.frequencyHz(), c.sent.empty() ? 14'200'000 : std::llround(c.hz)) << c.hz;
    EXPECT_EQ(ctx.radio.upperEdge, 30) << c.hz;
    // Reception held for the set is switched on again.
    if (!c.sent.empty()) {
      EXPECT_EQ(ctx.events().state(kSerialSource), SourceState::kOn) << c.hz;
    }
  }
  EXPECT_EQ(beeps(), 0);
}

// A set the bus lost is neither heard back nor acknowledged: it is sent once more, and one lost
// twice is no success; the program goes on showing, and answering, what the radio has.
TEST_F(OperatorRigControlTest, ASetLostOnTheBusIsSentAgainAndNeverAnsweredAsDone) {
  const struct {
    int lost;  // how many of the frames the bus loses
    int answer;
    int64_t readBack;
  } cases[] = {
      {0, rigerr::kOk, 7'050'000}, {1, rigerr::kOk, 7'050'000}, {2, rigerr::kTimeout, 14'200'000}};
  for (const auto& c : cases) {
    setEdges(0.1, 30);
    ctx.radio.frequency = 14.2;
    rig.serial.sent.clear();
    rig.serial.echo = false;
    int lost = c.lost;
    rig.serial.radio = [&](const std::vector<uint8_t>& frame) {
      if (lost > 0 && lost--) return;
      rig.serial.inject(frame);
      acknowledgeSets(frame);
    };
    EXPECT_EQ(control.setFrequencyHz(7'050'000), c.answer) << c.lost;
    const Bytes set{0x05, 0x00, 0x00, 0x05, 0x07, 0x00};
    EXPECT_EQ(commands(), std::vector<Bytes>(std::min(c.lost + 1, 2), set)) << c.lost;
    EXPECT_EQ(control.frequencyHz(), c.readBack) << c.lost;
  }
}

// An unkey is the same: written is not yet taken. One lost twice answers as rigctld's time-out
// and leaves the transmitter counted as keyed, for whatever unkeys it next.
TEST_F(OperatorRigControlTest, AnUnkeyLostOnTheBusIsSentAgainAndStaysKeyedWhenLostTwice) {
  for (const int lostFrames : {0, 1, 2}) {
    rig.serial.echo = false;
    // The radio acknowledges every frame it hears; the bus loses the first lostFrames unkeys.
    int lost = 0;
    rig.serial.radio = [&](const std::vector<uint8_t>& frame) {
      if (frame.size() > 6 && frame[6] == 0x00 && lost > 0 && lost--) return;
      acknowledgeSets(frame);
    };
    ASSERT_EQ(control.setPtt(true, "127.0.0.1:40000"), rigerr::kOk);
    rig.serial.sent.clear();
    lost = lostFrames;
    const bool taken = lostFrames < 2;
    EXPECT_EQ(control.setPtt(false, {}), taken ? rigerr::kOk : rigerr::kTimeout) << lostFrames;
    const Bytes unkey{0x1C, 0x00, 0x00};
    EXPECT_EQ(commands(), std::vector<Bytes>(std::min(lostFrames + 1, 2), unkey)) << lostFrames;
    EXPECT_EQ(control.keyedSinceNs().has_value(), !taken) << lostFrames;
    // The next try that gets through counts it off.
    EXPECT_EQ(control.setPtt(false, {}), rigerr::kOk);
    EXPECT_FALSE(control.keyedSinceNs());
  }
}

TEST_F(OperatorRigControlTest, UnknownBandEdgesAreReadBeforeASetIsChecked) {
  // The radio answers the band-edge read with 0.1 to 30 MHz.
  rig.serial.radio = [this](const std::vector<uint8_t>& frame) {
    if (frame[4] == 0x02)
      rig.serial.inject(
          reply(0x02, {0x00, 0x00, 0x10, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x30, 0x00}));
    acknowledgeSets(frame);
  };
  EXPECT_EQ(control.setFrequencyHz(40'000'000), rigerr::kRejected);
  EXPECT_EQ(commands(), (std::vector<Bytes>{kBandEdgeRead}));
  EXPECT_EQ(control.setFrequencyHz(7'074'000), rigerr::kOk);
  EXPECT_EQ(commands().size(), 2u);  // the edges are known now: no second read
}

// At 1200 baud the band-edge reply is still on the bus when the pacing wait ends: the set waits
// for it rather than sending into it.
TEST_F(OperatorRigControlTest, ASetWaitsForTheBandEdgeReplyThatOutlastsThePacingWait) {
  constexpr int64_t kReplyAfterNs = 300'000'000;
  int64_t replyAt = 0;
  rig.serial.radio = [&](const std::vector<uint8_t>& frame) {
    acknowledgeSets(frame);
    if (frame[4] != 0x02) return;
    rig.wait.after(kReplyAfterNs, [&] {
      replyAt = rig.mono.now;
      rig.serial.inject(
          reply(0x02, {0x00, 0x00, 0x10, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x30, 0x00}));
    });
  };
  ctx.events().set(kSerialSource, SourceState::kOn);
  EXPECT_EQ(control.setFrequencyHz(14'074'000), rigerr::kOk);
  ASSERT_EQ(rig.serial.sent.size(), 2u);
  EXPECT_GE(rig.serial.sent[1].atNs, replyAt);
  EXPECT_GT(replyAt, 0);
  EXPECT_EQ(ctx.radio.upperEdge, 30);
}

// What the radio was asked and did not answer stays unknown: no value is made up for it.
TEST_F(OperatorRigControlTest, ReadsAskTheRadioOnlyWhatIsNotKnown) {
  EXPECT_EQ(control.frequencyHz(), std::nullopt);
  EXPECT_EQ(control.mode(), std::nullopt);
  EXPECT_EQ(commands(), (std::vector<Bytes>{kBandEdgeRead, kFrequencyRead, kModeRead}));
  // The edges are known now (the coverage), the frequency still not: it alone is asked again.
  EXPECT_EQ(control.frequencyHz(), std::nullopt);
  EXPECT_EQ(commands().size(), 4u);
  EXPECT_EQ(lastCommand(), kFrequencyRead);
  setEdges(0.1, 30);
  ctx.radio.frequency = 14.0740003;  // as the nudge leaves it
  ctx.radio.modeText = " USB ";
  const size_t sent = commands().size();
  EXPECT_EQ(control.frequencyHz(), 14'074'000);
  EXPECT_EQ(control.mode()->name, "USB");
  EXPECT_EQ(control.vfo(), RigVfo::kA);
  EXPECT_EQ(commands().size(), sent);
}

// A slow radio's answer after the link's reply time still answers the client that asked.
TEST_F(OperatorRigControlTest, AReadWaitsForAnAnswerThatComesLate) {
  setEdges(0.1, 30);
  ctx.events().set(kSerialSource, SourceState::kOn);
  rig.serial.radio = [this](const std::vector<uint8_t>& frame) {
    const uint8_t command = frame[4];
    const Bytes data = command == 0x03 ? Bytes{0x00, 0x40, 0x07, 0x07, 0x00} : Bytes{0x01, 0x01};
    rig.wait.after(400'000'000, [this, command, data] { rig.serial.inject(reply(command, data)); });
  };
  EXPECT_EQ(control.frequencyHz(), 7'074'000);
  EXPECT_EQ(control.mode()->name, "USB");
}

// An empty memory channel reports no frequency; the screen shows none and neither do the clients.
TEST_F(OperatorRigControlTest, AChannelThatHoldsNothingReadsAsFrequencyZero) {
  setEdges(0.1, 30);
  ctx.radio.frequency = 14.2;
  ctx.radio.modeText = " USB ";
  ctx.events().set(kSerialSource, SourceState::kOn);
  rig.serial.inject(reply(0x03, {0xFF}));
  rig.waits.waitTicks(1);
  EXPECT_EQ(control.frequencyHz(), 0);
  rig.serial.inject(reply(0x03, {0x00, 0x40, 0x07, 0x07, 0x00}));
  rig.waits.waitTicks(1);
  EXPECT_EQ(control.frequencyHz(), 7'074'000);
}

TEST_F(OperatorRigControlTest, WithReceptionStoppedNothingIsReadFromTheRadio) {
  ctx.session.receptionStopped = true;
  control.frequencyHz();
  control.mode();
  EXPECT_TRUE(commands().empty());
}

TEST_F(OperatorRigControlTest, AModeReportWithAFilterByteNamesTheMode) {
  setEdges(0.1, 30);
  ctx.events().set(kSerialSource, SourceState::kOn);
  rig.serial.inject(reply(0x04, {0x03, 0x01}));  // CW, normal filter
  rig.waits.waitTicks(1);
  const RigMode m = control.mode().value();
  EXPECT_EQ(m.name, "CW");
  EXPECT_EQ(m.passbandHz, 500);
}

TEST_F(OperatorRigControlTest, VfoChoicesAreTheKeysAndMenuItemsOfTheKeyboard) {
  rig.serial.radio = [this](const std::vector<uint8_t>& frame) {
    acknowledgeSets(frame);
    if (frame[4] == 0x03) rig.serial.inject(reply(0x03, {0x00, 0x40, 0x07, 0x07, 0x00}));
    if (frame[4] == 0x04) rig.serial.inject(reply(0x04, {0x01, 0x01}));
  };
  EXPECT_EQ(control.setVfo(RigVfo::kB), rigerr::kOk);  // F8
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x07, 0x01}, kFrequencyRead, kModeRead}));
  EXPECT_EQ(control.vfo(), RigVfo::kB);
  EXPECT_EQ(control.setVfo(RigVfo::kMemory), rigerr::kOk);  // menu item 1
  EXPECT_EQ(commands().size(), 6u);
  EXPECT_EQ(commands()[3], Bytes{0x08});
  EXPECT_EQ(rig.screen.text(2, 74, 5), "-----");
  EXPECT_EQ(control.vfo(), RigVfo::kMemory);
  EXPECT_EQ(control.setVfo(RigVfo::kA), rigerr::kOk);  // F7
  EXPECT_EQ(control.vfo(), RigVfo::kA);
}

// A set the radio did not acknowledge is no success: refused (FA) it is the radio's rejection,
// unanswered the time-out, as rigctld answers them, and the program keeps what the radio has.
TEST_F(OperatorRigControlTest, ASetTheRadioDidNotAcknowledgeIsItsRefusalOrItsTimeOut) {
  struct Radio {
    const char* what;
    bool echo;
    bool refuses;  // FA to every frame, else silent
    int answer;
  };
  const Radio radios[] = {{"silent, its bus echoing", true, false, rigerr::kTimeout},
                          {"silent, over USB without echo", false, false, rigerr::kTimeout},
                          {"refusing", true, true, rigerr::kRejected}};
  for (const Radio& radio : radios) {
    SCOPED_TRACE(radio.what);
    nextCase(0x94);  // the IC-7300: data mode and PTT over CI-V
    rig.serial.echo = radio.echo;
    rig.serial.radio = [&](const std::vector<uint8_t>&) {
      if (radio.refuses) rig.serial.inject(reply(0xFA, {}));
    };
    setEdges(0.03, 74.8);
    ctx.radio.frequency = 14.2;
    ctx.radio.vfo = 'A';
    EXPECT_EQ(control.setFrequencyHz(7'050'000), radio.answer);
    EXPECT_EQ(ctx.radio.frequency, 14.2);
    rig.serial.sent.clear();
    EXPECT_EQ(control.setMode(0x01, true), radio.answer);
    // The data mode is not set behind a mode that did not go through.
    EXPECT_EQ(commands(), (std::vector<Bytes>{{0x06, 0x01}}));
    rig.serial.sent.clear();
    EXPECT_EQ(control.setVfo(RigVfo::kB), radio.answer);
    // Put back, in case the radio switched and only its answer was lost.
    EXPECT_EQ(control.vfo(), RigVfo::kA);
    EXPECT_EQ(
        commands(),
        (std::vector<Bytes>{
            {0x07, 0x01}, kFrequencyRead, kModeRead, {0x07, 0x00}, kFrequencyRead, kModeRead}));
  }
}

// WSJT-X told that its key failed must not be left transmitting: the key is taken back at once,
// and while that unkey is lost too (sent once more, as any set) the transmitter counts as keyed,
// so the disconnect, the time limit and every end of the run still unkey it.
TEST_F(OperatorRigControlTest, AKeyTheRadioDidNotAcknowledgeIsTakenBack) {
  const Bytes key{0x1C, 0x00, 0x01}, unkey{0x1C, 0x00, 0x00};
  const struct {
    const char* what;
    std::function<bool(const Bytes&)> acknowledges;  // by the frame's command and data
    int answer;
    std::vector<Bytes> sent;
    bool keyedAfter;
  } cases[] = {
      {"acknowledged", [](const Bytes&) { return true; }, rigerr::kOk, {key}, true},
      {"its unkey acknowledged",
       [&](const Bytes& c) { return c == unkey; },
       rigerr::kTimeout,
       {key, unkey},
       false},
      {"silent", [](const Bytes&) { return false; }, rigerr::kTimeout, {key, unkey, unkey}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nextCase(0x94);
    rig.serial.echo = false;  // over USB
    ctx.radio.transmitting = false;
    rig.serial.radio = [&](const std::vector<uint8_t>& frame) {
      if (c.acknowledges(Bytes(frame.begin() + 4, frame.end() - 1)))
        rig.serial.inject(reply(0xFB, {}));
    };
    EXPECT_EQ(control.setPtt(true, "127.0.0.1:5000"), c.answer);
    EXPECT_EQ(commands(), c.sent);
    EXPECT_EQ(control.keyedSinceNs().has_value(), c.keyedAfter);
    if (c.keyedAfter) {
      EXPECT_EQ(ctx.radio.transmitter, "127.0.0.1:5000");
    }
  }
  // The radio answers again: the client's unkey counts it off.
  rig.serial.radio = [this](const std::vector<uint8_t>& frame) { acknowledgeSets(frame); };
  EXPECT_EQ(control.setPtt(false, "127.0.0.1:5000"), rigerr::kOk);
  EXPECT_FALSE(control.keyedSinceNs());
}

TEST_F(OperatorRigControlTest, TheIdentityNamesTheModelAndItsRangeUntilTheEdgesAreRead) {
  RigIdentity id = control.identity();
  const RadioModel& m = modelFor(ctx.radio.address);
  EXPECT_EQ(id.hamlibModel, m.hamlibModel);
  EXPECT_EQ(id.name, "IC-751A");
  ASSERT_EQ(id.ranges.size(), m.coverage.size());
  EXPECT_EQ(id.ranges[0].lowerHz, m.coverage[0].lowerHz);
  EXPECT_EQ(id.modes.size(), m.modes.size());
  EXPECT_FALSE(id.catPtt);
  setEdges(1.8, 2.0);
  id = control.identity();
  ASSERT_EQ(id.ranges.size(), 1u);
  EXPECT_EQ(id.ranges[0].lowerHz, 1'800'000);
  EXPECT_EQ(id.ranges[0].upperHz, 2'000'000);
  // A newer radio: its several ranges, its modes, its channels and its PTT.
  ctx.radio.address = 0x94;
  ctx.radio.lowerEdge = ctx.radio.upperEdge = 0;
  id = control.identity();
  EXPECT_EQ(id.hamlibModel, 3073);
  EXPECT_TRUE(id.catPtt);
  EXPECT_EQ(id.lastChannel, 99);
}

// A client of its own: served as the sharing event source whenever it has asked.
class OneRequest : public EventInput {
 public:
  int fd() const override { return -1; }
  bool readReady() override { return std::exchange(asked, false); }
  bool asked = false;
};

TEST_F(OperatorRigControlTest, AClientSetDuringAProgramMemoryScanEndsTheScan) {
  setEdges(0.1, 30);
  setEntry(3, 14.1f, "USB");
  setEntry(7, 7.05f, "LSB");
  ctx.scan.positions[1] = 3;
  ctx.scan.positions[2] = 7;
  ctx.scan.count = 2;
  ctx.scan.delaySeconds = 2;
  OneRequest client;
  rig.waits.attachSharing(client);
  ctx.events().bind(kSharingSource, [this] { control.setFrequencyHz(7'074'000); });
  ctx.events().set(kSharingSource, SourceState::kOn);
  const int64_t start = rig.mono.now;
  rig.wait.at(start + kSecond, [&client] { client.asked = true; });      // in the first dwell
  rig.wait.at(start + 60 * kSecond, [this] { rig.keys.type("\x1b"); });  // a scan left running
  scanProgramMemory(ctx);
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x05, 0x00, 0x00, 0x10, 0x14, 0x00},
                                            {0x06, 0x01},
                                            {0x05, 0x00, 0x40, 0x07, 0x07, 0x00}}));
  EXPECT_LT(rig.mono.now - start, 10 * kSecond);
  EXPECT_FALSE(ctx.session.scanRunning);
  EXPECT_EQ(rig.screen.text(23, 1, 50), std::string(50, ' '));
}

// Once the port is closed, or a failure report stands, nothing reaches the radio: no client may
// be told a set went out, nor read what may have changed since, and the screen, the save
// question's or a failure report's, is not the main screen to draw on.
TEST_F(OperatorRigControlTest, WithThePortClosedEveryRequestIsAnIoError) {
  const struct {
    const char* what;
    bool forGood;
    bool reportStanding;
  } states[] = {{"quitting", true, false},
                {"a port failure reported", false, false},
                {"a report standing with the port still open", false, true}};
  for (const auto& state : states) {
    useAddress(0x94);  // PTT over CI-V
    ctx.radio.frequency = 14.2;
    ctx.radio.modeText.clear();
    ctx.session.portClosedForGood = state.forGood;
    ctx.session.reportStanding = state.reportStanding;
    rig.serial.opened = state.reportStanding;
    rig.screen.clear();
    const char* const lines[] = {"F 7000000",      "T 1",         "f", "m", "t",
                                 "F VFOB 7000000", "\\dump_state"};
    std::string replies, expected;
    for (const char* line : lines) {
      for (const RigRequest& r : parseRigLine(line)) replies += carryOut(r, control).reply;
      expected += "RPRT -6\n";
    }
    EXPECT_EQ(replies, expected) << state.what;
    EXPECT_TRUE(rig.serial.sent.empty()) << state.what;
    EXPECT_EQ(ctx.radio.frequency, 14.2) << state.what;
    EXPECT_FALSE(ctx.radio.transmitting) << state.what;
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(rig.screen.text(row), std::string(80, ' ')) << state.what << " row " << row;
    const std::vector<RigRequest> quit = parseRigLine("q");
    EXPECT_TRUE(carryOut(quit[0], control).close) << state.what;
  }
}

}  // namespace
}  // namespace quillon::test
