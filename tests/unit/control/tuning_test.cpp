#include "control/tuning.hpp"

#include "unit/control/control_fixture.hpp"
#include "unit/radiolink/radio_rig.hpp"

namespace quillon::test {
namespace {

class TuningTest : public ControlTest {};

struct StepCase {
  double start;
  double delta;
  Bytes data;  // of the Frequency Set sent
  int beeps;
};

TEST_F(TuningTest, EachStepSendsTheSteppedFrequencyAndWrapsAtBothEdges) {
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
    ASSERT_EQ(rig.serial.sent.size(), 1u);
    Bytes expected{civ::kCmdSetFrequency};
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(lastCommand(), expected);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(TuningTest, TheSteppedFrequencyStaysCurrentWithItsNudge) {
  setEdges(0.1, 30);
  ctx.radio.frequency = 14.0;
  stepFrequency(ctx, 0.0001);
  stepFrequency(ctx, 0.0001);
  EXPECT_NEAR(ctx.radio.frequency, 14.0002006, 1e-9);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x02, 0x00, 0x14, 0x00}));
}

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
  setEdges(0, 1000);
  ctx.radio.frequency = 14.2345;
  sendFrequency(ctx);
  EXPECT_EQ(rig.serial.sent.back().bytes,
            (Bytes{0xFE, 0xFE, 0x04, 0xE0, 0x05, 0x00, 0x45, 0x23, 0x14, 0xFD}));
  ctx.radio.frequency = 144.0;
  sendFrequency(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x00, 0x44}));
}

TEST_F(TuningTest, ModeLettersMatchUpperCaseOnly) {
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
  stepMemoryChannel(ctx, -1);  // the first Alt+PgDn of a run
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x08, 0x12}, {0x03}, {0x04}}));
  EXPECT_EQ(ctx.radio.memoryChannel, 12);

  rig.serial.sent.clear();
  stepMemoryChannel(ctx, +1);
  EXPECT_EQ(lastCommand(), (Bytes{0x04}));
  EXPECT_EQ(commands().front(), (Bytes{0x08, 0x01}));

  ctx.radio.memoryChannel = 9;
  stepMemoryChannel(ctx, +1);
  EXPECT_EQ(commands()[commands().size() - 3], (Bytes{0x08, 0x10}));

  ctx.radio.memoryChannel = 1;
  stepMemoryChannel(ctx, -1);
  EXPECT_EQ(commands()[commands().size() - 3], (Bytes{0x08, 0x12}));
}

TEST_F(TuningTest, SelectMemoryChannelWrapIsNotModular) {
  const std::pair<int16_t, uint8_t> cases[] = {{20, 0x01},    {-5, 0x12},    {0, 0x12},
                                               {13, 0x01},    {7, 0x07},     {11, 0x11},
                                               {32767, 0x01}, {-32768, 0x12}};
  for (auto [number, data] : cases) {
    ctx.radio.memoryChannel = number;
    selectMemoryChannel(ctx);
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
  EXPECT_EQ(rig.screen.text(2, 74, 5), "-----");
}

TEST_F(TuningTest, ReadBandEdgesOpensTheEdgesUntilTheReplyComes) {
  readBandEdges(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x02}));
  EXPECT_EQ(ctx.radio.lowerEdge, 0);
  EXPECT_EQ(ctx.radio.upperEdge, 99999);

  // The radio answers 1.8 to 30 MHz.
  rig.serial.radio = [this](const Bytes& frame) {
    if (frame[4] == 0x02) {
      rig.serial.inject(
          reply(0x02, {0x00, 0x00, 0x80, 0x01, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x30, 0x00}));
    }
  };
  readBandEdges(ctx);
  EXPECT_DOUBLE_EQ(ctx.radio.lowerEdge, 1.8);
  EXPECT_DOUBLE_EQ(ctx.radio.upperEdge, 30);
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
