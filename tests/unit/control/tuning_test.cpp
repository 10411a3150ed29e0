#include "control/tuning.hpp"

#include "radiolink/band_edges.hpp"
#include "radiolink/send_command.hpp"
#include "unit/control/control_fixture.hpp"
#include "unit/radiolink/radio_rig.hpp"

namespace quillon::test {
namespace {

class TuningTest : public ControlTest {};

// One step between the edges 0.1 and 30 MHz, with the five data bytes and the number of beeps it
// must give.
struct StepCase {
  double start;
  double delta;
  Bytes data;  // of the Frequency Set sent
  int beeps;
};

TEST_F(TuningTest, EachStepSendsTheSteppedFrequencyAndWrapsAtBothEdges) {
  // The data is the frequency in Hz as digit pairs, lowest first. 14.0 less 0.0001 is 13.9999 MHz,
  // or 0013999900 Hz, sent as 00 99 99 13 00. A wrap lands on the edge itself and drops the
  // overshoot: 29.9995 plus 0.001 gives 0.1 and not 0.1005.
  const StepCase cases[] = {
      {14.0, +0.0001, {0x00, 0x01, 0x00, 0x14, 0x00}, 0},    // Right
      {14.0, -0.0001, {0x00, 0x99, 0x99, 0x13, 0x00}, 0},    // Left
      {14.0, +0.001, {0x00, 0x10, 0x00, 0x14, 0x00}, 0},     // Up
      {14.0, -0.001, {0x00, 0x90, 0x99, 0x13, 0x00}, 0},     // Down
      {14.0, +0.01, {0x00, 0x00, 0x01, 0x14, 0x00}, 0},      // Shift+PgUp
      {14.0, -0.01, {0x00, 0x00, 0x99, 0x13, 0x00}, 0},      // Shift+PgDn
      {14.0, +1, {0x00, 0x00, 0x00, 0x15, 0x00}, 0},         // Ctrl+PgUp
      {14.0, -1, {0x00, 0x00, 0x00, 0x13, 0x00}, 0},         // Ctrl+PgDn
      {30.0, +0.001, {0x00, 0x00, 0x10, 0x00, 0x00}, 1},     // Up at the upper edge: lower edge
      {0.1, -0.001, {0x00, 0x00, 0x00, 0x30, 0x00}, 1},      // Down at the lower edge: upper edge
      {29.9995, +0.001, {0x00, 0x00, 0x10, 0x00, 0x00}, 1},  // past the upper edge by less
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.delta);
    rig.serial.sent.clear();
    rig.display.beeps = 0;
    setEdges(0.1, 30);
    ctx.radio.frequency = c.start;
    stepFrequency(ctx, c.delta);
    // A step is a single frame, with no reading back.
    ASSERT_EQ(rig.serial.sent.size(), 1u);
    Bytes expected{civ::kCmdSetFrequency};
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(lastCommand(), expected);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

struct RangeStepCase {
  const char* what;
  uint8_t address;
  double lower, upper;  // the radio's own edges
  double start, delta;
  Bytes data;  // of the Frequency Set sent
};

// On a radio with several ranges the step keys wrap inside the range it is tuned to, also where
// the radio's own edges end short of its model's range (the European IC-9700 ends 2 m at 146 MHz
// and 70 cm at 440) and the stepped frequency would still lie in the model's range.
TEST_F(TuningTest, OnARadioWithSeveralRangesTheStepsWrapInsideTheOneItIsIn) {
  const RangeStepCase cases[] = {
      {"IC-705 at the top of 70 cm", 0xA4, 400, 470, 470, +0.001, {0x00, 0x00, 0x00, 0x00, 0x04}},
      {"IC-705 at the foot of 70 cm", 0xA4, 400, 470, 400, -0.001, {0x00, 0x00, 0x00, 0x70, 0x04}},
      {"IC-9700 at the top of 2 m", 0xA2, 144, 146, 146, +0.001, {0x00, 0x00, 0x00, 0x44, 0x01}},
      {"IC-9700 near the top of 70 cm", 0xA2, 430, 440, 439.5, +1, {0x00, 0x00, 0x00, 0x30, 0x04}},
  };
  for (const RangeStepCase& c : cases) {
    SCOPED_TRACE(c.what);
    nextCase(c.address);
    takeRadioEdges(ctx.radio, c.lower, c.upper);
    ctx.radio.frequency = c.start;
    stepFrequency(ctx, c.delta);
    Bytes expected{civ::kCmdSetFrequency};
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(commands(), std::vector<Bytes>{expected});
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(ctx.radio.lowerEdge, c.lower);
    EXPECT_EQ(ctx.radio.upperEdge, c.upper);
  }
}

TEST_F(TuningTest, TheSteppedFrequencyStaysCurrentWithItsNudge) {
  setEdges(0.1, 30);
  ctx.radio.frequency = 14.0;
  stepFrequency(ctx, 0.0001);
  stepFrequency(ctx, 0.0001);
  // Each step adds 0.0000003 MHz beyond its delta, so two steps of 0.0001 end at 14.0002006. The
  // extra does not show in the frame below, which still says 14.000200 MHz.
  EXPECT_NEAR(ctx.radio.frequency, 14.0002006, 1e-9);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x02, 0x00, 0x14, 0x00}));
}

// With both edges at 0, a step up reaches the upper edge and goes to the lower one, and a step
// down falls below the lower edge and goes to the upper one. Either way the result is 0.
TEST_F(TuningTest, WithNoBandEdgesYetEveryStepSendsZeroAndBeeps) {
  ctx.radio.frequency = 0;
  stepFrequency(ctx, 0.001);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0, 0, 0, 0, 0}));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(ctx.radio.frequency, 0);
  stepFrequency(ctx, -0.001);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0, 0, 0, 0, 0}));
  EXPECT_EQ(beeps(), 2);
}

// The range includes its lower edge but not its upper one: 148 is sent as 144 with a beep, while
// 144 goes out unchanged and the beep count stays at 1.
TEST_F(TuningTest, TheUpperEdgeItselfWrapsButTheLowerEdgeIsSent) {
  setEdges(144, 148);
  ctx.radio.frequency = 148;
  sendFrequency(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x00, 0x44, 0x01}));
  EXPECT_EQ(beeps(), 1);

  ctx.radio.frequency = 144;
  sendFrequency(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x00, 0x44, 0x01}));
  EXPECT_EQ(beeps(), 1);
}

TEST_F(TuningTest, ShortFieldRadioGetsFourBytesAndLosesTheHundredsDigit) {
  useAddress(0x04);
  // Edges this wide keep both frequencies from wrapping, so that only the field length shows.
  setEdges(0, 1000);
  ctx.radio.frequency = 14.2345;
  sendFrequency(ctx);
  EXPECT_EQ(rig.serial.sent.back().bytes,
            (Bytes{0xFE, 0xFE, 0x04, 0xE0, 0x05, 0x00, 0x45, 0x23, 0x14, 0xFD}));
  // 144 MHz needs a fifth byte for its hundreds digit. In four bytes it is sent as 44 MHz.
  ctx.radio.frequency = 144.0;
  sendFrequency(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x00, 0x44}));
}

TEST_F(TuningTest, ModeLettersMatchUpperCaseOnly) {
  // A code of -1 marks a letter that must send nothing at all.
  const std::pair<char, int> cases[] = {{'L', 0}, {'U', 1},  {'A', 2},  {'C', 3},   {'R', 4},
                                        {'F', 5}, {'l', -1}, {' ', -1}, {'\0', -1}, {'X', -1}};
  for (auto [letter, code] : cases) {
    SCOPED_TRACE(testing::Message() << "letter " << int(letter));
    rig.serial.sent.clear();
    sendModeLetter(ctx, letter);
    if (code < 0) {
      EXPECT_TRUE(rig.serial.sent.empty());
    } else {
      EXPECT_EQ(commands(), (std::vector<Bytes>{{0x06, static_cast<uint8_t>(code)}}));
    }
  }
}

TEST_F(TuningTest, MemoryChannelKeysWrapBothWaysAndReadBack) {
  // The channel has not been set yet, so stepping down falls below 1 and wraps to 12.
  stepMemoryChannel(ctx, -1);  // the first Alt+PgDn of a run
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x08, 0x12}, {0x03}, {0x04}}));
  EXPECT_EQ(ctx.radio.memoryChannel, 12);

  rig.serial.sent.clear();
  stepMemoryChannel(ctx, +1);
  EXPECT_EQ(lastCommand(), (Bytes{0x04}));
  EXPECT_EQ(commands().front(), (Bytes{0x08, 0x01}));

  ctx.radio.memoryChannel = 9;
  stepMemoryChannel(ctx, +1);
  // The earlier frames are still in the list. Each step sends three, so the channel select is the
  // third from the end.
  EXPECT_EQ(commands()[commands().size() - 3], (Bytes{0x08, 0x10}));

  ctx.radio.memoryChannel = 1;
  stepMemoryChannel(ctx, -1);
  EXPECT_EQ(commands()[commands().size() - 3], (Bytes{0x08, 0x12}));
}

TEST_F(TuningTest, ARadioWithNinetyNineChannelsWrapsAtItsOwnEnds) {
  useAddress(0x94);  // IC-7300
  const std::pair<int16_t, uint8_t> cases[] = {{1, 0x01},   {12, 0x12}, {13, 0x13}, {99, 0x99},
                                               {100, 0x01}, {0, 0x99},  {-5, 0x99}};
  for (auto [number, data] : cases) {
    ctx.radio.memoryChannel = number;
    selectMemoryChannel(ctx);
    EXPECT_EQ(lastCommand(), (Bytes{0x08, data})) << number;
  }
  ctx.radio.memoryChannel = 99;
  stepMemoryChannel(ctx, +1);
  EXPECT_EQ(ctx.radio.memoryChannel, 1);
}

// A modular wrap would turn 20 into 8 and -5 into 7. Here anything above 12 becomes 1 and anything
// below 1 becomes 12, up to both ends of the 16-bit range.
TEST_F(TuningTest, SelectMemoryChannelWrapIsNotModular) {
  const std::pair<int16_t, uint8_t> cases[] = {{20, 0x01},    {-5, 0x12},    {0, 0x12},
                                               {13, 0x01},    {7, 0x07},     {11, 0x11},
                                               {32767, 0x01}, {-32768, 0x12}};
  for (auto [number, data] : cases) {
    ctx.radio.memoryChannel = number;
    selectMemoryChannel(ctx);
    // The select is the last command, so reading back is left to the caller, as stepMemoryChannel
    // does.
    EXPECT_EQ(lastCommand(), (Bytes{0x08, data})) << number;
  }
}

TEST_F(TuningTest, FunctionKeysSendModeAndVfo) {
  setMode(ctx, 0x03);
  selectVfo(ctx, 1);
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x06, 0x03}, {0x07, 0x01}, {0x03}, {0x04}}));
}

TEST_F(TuningTest, VfoModeLeavesDashesOverTheEchoedVfo) {
  rig.serial.echo = true;  // the echo of 07 shows "VFO B" during the wait
  vfoMode(ctx);
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x07}, {0x03}, {0x04}}));
  // The dashes must be written after the wait for the replies, or the echoed VFO name would
  // replace them.
  EXPECT_EQ(rig.screen.text(2, 74, 5), "-----");
}

TEST_F(TuningTest, ReadBandEdgesOpensTheEdgesUntilTheReplyComes) {
  double upperWhileSent = 0;
  rig.serial.radio = [&](const Bytes&) { upperWhileSent = ctx.radio.upperEdge; };
  readBandEdges(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x02}));
  EXPECT_EQ(upperWhileSent, 99999);
}

// What the screen shows after a frequency set, a mode set and a VFO select is the same whether
// the bus echoes the frames or the interface suppresses the echo, and whether the radio takes
// them or refuses them.
TEST_F(TuningTest, TheScreenIsTheSameWithTheEchoAndWithoutIt) {
  std::vector<std::string> screens;
  for (const bool echo : {true, false}) {
    for (const uint8_t answer : {civ::kAck, civ::kNak}) {
      Rig fresh;
      Context& c = fresh.ctx;
      fresh.serial.opened = true;
      c.events().bind(kSerialSource, [&c] { onSerialData(c); });
      c.radio.address = 0x94;
      c.radio.signatures = civ::buildReplySignatures(0x94);
      c.radio.lowerEdge = 0.03;
      c.radio.upperEdge = 74.8;
      fresh.serial.echo = echo;
      fresh.serial.radio = [&](const Bytes& frame) {
        if (frame[4] >= 0x05 && frame[4] <= 0x07) {
          fresh.serial.inject({0xFE, 0xFE, 0xE0, 0x94, answer, 0xFD});
        }
      };
      c.radio.frequency = 14.074;
      sendFrequency(c);
      const std::string frequency = fresh.screen.text(1, 43, 17);
      setMode(c, 0x03);
      const std::string mode = fresh.screen.text(2, 63, 6);
      sendCommand(c, civ::kCmdSelectVfo, Bytes{0x01});
      screens.push_back(frequency + "|" + mode + "|" + fresh.screen.text(2, 60, 19));
    }
  }
  EXPECT_EQ(screens[0], "   14.07400 mHZ  | C W  |OK            VFO B") << "echo, taken";
  EXPECT_EQ(screens[1], "   14.07400 mHZ  | C W  |NG            VFO B") << "echo, refused";
  EXPECT_EQ(screens[2], screens[0]) << "no echo, taken";
  EXPECT_EQ(screens[3], screens[1]) << "no echo, refused";
}

enum class EdgeAnswer { kEdges, kRefused, kSilent, kNoValue };

struct EdgeCase {
  uint8_t address;
  double frequency;
  EdgeAnswer answer;
  double lower, upper;
};

// The radio's own edges when it gives them; its model's coverage, the range holding the
// frequency, when it refuses the read or stays silent past the reply time; no beep and no "NG".
TEST_F(TuningTest, BandEdgesFromTheRadioOrElseFromItsModel) {
  const EdgeCase cases[] = {
      {0x1C, 14.2, EdgeAnswer::kEdges, 1.8, 30},      {0x1C, 14.2, EdgeAnswer::kRefused, 0.1, 30},
      {0x1C, 14.2, EdgeAnswer::kSilent, 0.1, 30},     {0x1C, 14.2, EdgeAnswer::kNoValue, 0, 99999},
      {0x94, 14.2, EdgeAnswer::kRefused, 0.03, 74.8}, {0x94, 14.2, EdgeAnswer::kEdges, 1.8, 30},
      {0xA2, 435, EdgeAnswer::kRefused, 430, 450},    {0xA2, 1296, EdgeAnswer::kSilent, 1240, 1300},
      {0xA2, 0, EdgeAnswer::kSilent, 144, 148},  // nothing known yet: the first range
      {0x08, 1100, EdgeAnswer::kRefused, 1025, 2000},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.address) << std::dec << " " << c.frequency
                                    << " " << int(c.answer));
    useAddress(c.address);
    ctx.radio.frequency = c.frequency;
    rig.display.beeps = 0;
    rig.screen.locate(2, 60);
    rig.screen.print("  ");
    rig.serial.radio = [&](const Bytes& frame) {
      if (frame[4] != 0x02) return;
      switch (c.answer) {
        case EdgeAnswer::kEdges:
          rig.serial.inject(
              reply(0x02, {0x00, 0x00, 0x80, 0x01, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x30, 0x00}));
          break;
        case EdgeAnswer::kRefused:
          rig.serial.inject(reply(0xFA, {}));
          break;
        case EdgeAnswer::kNoValue:
          rig.serial.inject(reply(0x02, {0xFF}));
          break;
        case EdgeAnswer::kSilent:
          break;
      }
    };
    readBandEdges(ctx);
    EXPECT_NEAR(ctx.radio.lowerEdge, c.lower, 1e-9);
    EXPECT_NEAR(ctx.radio.upperEdge, c.upper, 1e-9);
    EXPECT_EQ(beeps(), 0);
    EXPECT_EQ(rig.screen.text(2, 60, 2), "  ");
  }
}

// With the coverage as edges, tuning wraps inside the range that holds the frequency, and a
// frequency the radio reports in another range moves the edges there.
TEST_F(TuningTest, ARadioWithSeveralRangesWrapsInsideTheRangeItIsIn) {
  useAddress(0xA2);  // IC-9700: 144-148, 430-450, 1240-1300 MHz
  ctx.radio.frequency = 147.9995;
  readBandEdges(ctx);  // silent: the coverage
  stepFrequency(ctx, 0.001);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x00, 0x44, 0x01}));  // 144 MHz
  EXPECT_EQ(beeps(), 1);

  rig.serial.inject(reply(0x03, {0x00, 0x00, 0x00, 0x35, 0x04}));  // the radio went to 435
  ctx.waits.waitTicks(1);
  EXPECT_NEAR(ctx.radio.frequency, 435, 1e-9);
  EXPECT_NEAR(ctx.radio.upperEdge, 450, 1e-9);
  ctx.radio.frequency = 430;
  stepFrequency(ctx, -0.0001);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x00, 0x50, 0x04}));  // 450 MHz
  EXPECT_EQ(beeps(), 2);

  // A report outside every range is not taken over.
  rig.serial.inject(reply(0x03, {0x00, 0x00, 0x00, 0x00, 0x03}));  // 300 MHz
  ctx.waits.waitTicks(1);
  EXPECT_NEAR(ctx.radio.lowerEdge, 430, 1e-9);
}

class ReadModeNameTest : public ::testing::Test {
 protected:
  void SetUp() override { test::listenToRadio(rig, 0x1C); }
  test::Rig rig;
  Context& ctx = rig.ctx;
};

TEST_F(ReadModeNameTest, SendsTheModeReadAndTakesTheReplyWithinTheWait) {
  rig.serial.radio = [this](const std::vector<uint8_t>& frame) {
    if (frame.size() == 6 && frame[4] == 0x04)
      rig.serial.inject({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0xFD});
  };
  readModeName(ctx);
  ASSERT_EQ(rig.serial.sent.size(), 1u);
  EXPECT_EQ(rig.serial.sent[0].bytes, (std::vector<uint8_t>{0xFE, 0xFE, 0x1C, 0xE0, 0x04, 0xFD}));
  EXPECT_EQ(ctx.radio.modeText, "USB");
}

TEST_F(ReadModeNameTest, WithoutAReplyTheSecondCallGivesTwoBlanks) {
  readModeName(ctx);
  EXPECT_EQ(ctx.radio.modeText, "LSB");  // the empty mode text stands at position 1
  readModeName(ctx);
  EXPECT_EQ(ctx.radio.modeText, "  ");
}

}  // namespace
}  // namespace quillon::test
