/*
 * Feeds byte streams to a fake serial port and checks what reception makes of them: the radio
 * state, the screen fields, the monitor trace and the beeps. Most tests go through one fixture,
 * which injects the bytes and then runs a waiting point, where the serial event calls the handler;
 * a few call the handler directly to look at the state between reads. Frames are built in wire
 * order, while the received text and the trace hold them newest byte first. Frequency reports
 * count only within the band edges, so tests that expect a frequency to be taken set up the edges
 * beforehand.
 */
#include "radiolink/reception.hpp"

#include <gtest/gtest.h>

#include <random>

#include "radiolink/band_edges.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/radio_catalog.hpp"
#include "unit/core/fake_platform.hpp"
#include "unit/radiolink/radio_rig.hpp"
#include "unit/radiolink/radiolink_helpers.hpp"

namespace quillon {
namespace {

using test::bytes;

// In MHz, so 0.3 Hz: less than the last digit of a frequency field, which is one hertz. It keeps a
// double lying just under its decimal value from coming out a hertz low, and 145.5 still encodes
// as 0145500000.
constexpr double kNudge = 0.0000003;

// The data goes out with its lowest digit pair first: 145.5 MHz is 0145500000 Hz, sent as 00 00 50
// 45 01. With five data bytes the whole frame is 11 bytes long.
std::vector<uint8_t> frequencyReply(double mhz, uint8_t from = 0x1C) {
  std::vector<uint8_t> frame = bytes({0xFE, 0xFE, 0xE0, from, 0x03});
  for (uint8_t b : civ::frequencyData(mhz + kNudge, from)) frame.push_back(b);
  frame.push_back(0xFD);
  return frame;
}

// Lower edge first, then the separator 2D, then the upper edge. For 0.03 and 200 MHz the data is
// 00 00 03 00 00 2D 00 00 00 00 02.
std::vector<uint8_t> bandEdgesReply(double lowerMhz, double upperMhz, uint8_t from) {
  std::vector<uint8_t> frame = bytes({0xFE, 0xFE, 0xE0, from, 0x02});
  for (uint8_t b : civ::frequencyData(lowerMhz + kNudge, from)) frame.push_back(b);
  frame.push_back(0x2D);
  for (uint8_t b : civ::frequencyData(upperMhz + kNudge, from)) frame.push_back(b);
  frame.push_back(0xFD);
  return frame;
}

// Joins streams in the order they arrive, b after a. The left operand is taken by value, so a
// chain of sums leaves its operands unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReceptionTest : public ::testing::Test {
 protected:
  // Every test starts with radio 1Ch selected and the handler wired. No band edges are read here,
  // so a test that wants a frequency taken has to provide them.
  void SetUp() override {
    test::listenToRadio(rig, 0x1C);
    ctx.screen.color(kYellow, kBlue);
  }
  // The bytes arrive and the next waiting point serves the serial event.
  void arrive(const std::vector<uint8_t>& b) {
    // Injecting only queues the bytes in the fake port; the handler runs inside pollKey, so the
    // results can be checked as soon as this returns.
    rig.serial.inject(b);
    rig.waits.pollKey();
  }
  // With both edges at 0 a report of 145.5 would be refused. Tests that are not about the edges
  // call this first so that their frequencies fit.
  void openEdges() {
    ctx.radio.lowerEdge = 0;
    openBandEdges(ctx.radio);
  }
  // Sets both halves of tracing, the open file and the session's flag. The file is opened for
  // appending, so the trace of one test grows from frame to frame.
  void monitor() {
    ctx.monitorFile = rig.files.openAppend("MONITOR.QLN", Location::kMonitorOpen);
    ctx.session.monitorOn = true;
  }
  // The whole trace since the test began, not just the last frame, and an empty string while
  // nothing has been written.
  std::string monitorText() { return rig.files.contents["MONITOR.QLN"]; }

  test::Rig rig;
  // A reference into rig, which therefore has to be declared before it.
  Context& ctx = rig.ctx;
};

// A frame may be split over any number of reads: the text collects across them, and only the end
// byte causes the trace line and the new value.
TEST_F(ReceptionTest, ReplyInTwoRunsIsProcessedOnceWhenItsEndArrives) {
  openEdges();
  monitor();
  const std::vector<uint8_t> reply = frequencyReply(145.5);
  // Cuts after the first data byte. FE FE E0 1C 03 00 reads newest first as 00 03 1C E0 FE FE, and
  // without an end byte nothing is decoded or traced.
  arrive({reply.begin(), reply.begin() + 6});
  EXPECT_EQ(ctx.radio.frequency, 0);
  EXPECT_EQ(ctx.radio.receivedText, "00031CE0FEFE");
  EXPECT_EQ(monitorText(), "");
  arrive({reply.begin() + 6, reply.end()});
  EXPECT_DOUBLE_EQ(ctx.radio.frequency, 145.5);
  EXPECT_EQ(monitorText(), "<------ 0145500000031CE0FEFE\r\n");
  // The end byte empties the text, so the next frame starts from nothing.
  EXPECT_EQ(ctx.radio.receivedText, "");
}

TEST_F(ReceptionTest, TwoFramesInOneReadAreProcessedInTheOrderReceived) {
  openEdges();
  monitor();
  arrive(bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x03, 0xFD}) + frequencyReply(145.5) +
         frequencyReply(14.2));
  // The lines follow the order of arrival, though the bytes within each line are reversed. The
  // first frame, a read request addressed to the radio, is traced but carries no value.
  EXPECT_EQ(monitorText(),
            "<------ 03E01CFEFE\r\n"
            "<------ 0145500000031CE0FEFE\r\n"
            "<------ 0014200000031CE0FEFE\r\n");
  EXPECT_DOUBLE_EQ(ctx.radio.frequency, 14.2);
}

struct GarbleCase {
  const char* what;
  std::vector<uint8_t> heard;
  bool taken;  // the values of the last whole frame are taken
};

// What the wire gives when frames meet or are cut: none of it becomes a value. The band-edge
// reply is that of the IC-751A (0.1 to 30 MHz); a frame sent into its tail is FE FE 1C E0 03 FD,
// and each byte that met one of the reply's is the two ANDed.
const GarbleCase kGarbled[] = {
    {"a jam inside a frequency reply",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0xFC, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01, 0xFD}), false},
    {"jams inside and at the end",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01, 0xFC, 0xFC, 0xFD}), false},
    {"the band-edge reply's end byte met the frame's first preamble byte (FC), its echo ran on",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x02, 0x00, 0x00, 0x10, 0x00, 0x00, 0x2D,
            0x00, 0x00, 0x00, 0x30, 0x00, 0xFC, 0xFE, 0x1C, 0xE0, 0x03, 0xFD}),
     false},
    {"the reply's last two bytes met the frame's preamble, its echo ran on",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x02,        0x00,        0x00, 0x10, 0x00, 0x00, 0x2D,
            0x00, 0x00, 0x00, 0x30, 0x00 & 0xFE, 0xFD & 0xFE, 0x1C, 0xE0, 0x03, 0xFD}),
     false},
    {"a frequency reply cut short by a lost byte",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00, 0x50, 0x45, 0xFD}), false},
    {"a frequency reply with a byte too many",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01, 0x01, 0xFD}), false},
    {"band edges without their separator",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x02, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30,
            0x00, 0xFD}),
     false},
    {"an offset of four bytes", bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x0C, 0x00, 0x60, 0x00, 0x00, 0xFD}),
     false},
    {"a mode report of three bytes", bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0x01, 0x01, 0xFD}),
     false},
    {"the head of a frame lost: no preamble", bytes({0xE0, 0x1C, 0x04, 0x01, 0xFD}), false},
    // Whole frames after damage and noise are taken.
    {"a whole frame after the jam of an earlier collision",
     bytes({0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00, 0x50, 0x45,
            0x01, 0xFD}),
     true},
    {"a whole frame after the head of a frame that lost its end byte",
     bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00, 0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00,
            0x50, 0x45, 0x01, 0xFD}),
     true},
};

// In the collision cases the reply's end byte FD met FE, and FD & FE is FC, a jam. The reply then
// has no end of its own and runs on to the FD of the other frame, so both reach the decoder as one
// text that must be refused.
TEST_F(ReceptionTest, OnlyFramesThatArrivedWholeGiveValues) {
  for (const GarbleCase& c : kGarbled) {
    SCOPED_TRACE(c.what);
    // Each value starts out different from what the damaged frames carry, so a wrongly taken one
    // shows. The edges admit both 14.2 and 145.5, which leaves the damage as the only ground for
    // refusal.
    ctx.radio.lowerEdge = 0.1;
    ctx.radio.upperEdge = 300;
    ctx.radio.frequency = 14.2;
    ctx.radio.offset = 0.6;
    ctx.radio.modeText = " C W ";
    // Dots mark both report fields, so any write to them is visible, even one of blanks.
    ctx.screen.locate(1, 43);
    ctx.screen.print(std::string(36, '.'));
    ctx.screen.locate(2, 43);
    ctx.screen.print(std::string(36, '.'));
    arrive(c.heard);
    // The text is emptied after a refused frame too; otherwise its remains would be joined to the
    // next case's bytes.
    EXPECT_EQ(ctx.radio.receivedText, "");
    EXPECT_DOUBLE_EQ(ctx.radio.frequency, c.taken ? 145.5 : 14.2);
    EXPECT_DOUBLE_EQ(ctx.radio.lowerEdge, 0.1);
    EXPECT_DOUBLE_EQ(ctx.radio.upperEdge, 300);
    EXPECT_DOUBLE_EQ(ctx.radio.offset, 0.6);
    EXPECT_EQ(ctx.radio.modeText, " C W ");
    // A frequency fills 17 columns and blanks the next 17, which wipes a longer band-edge display.
    // The last two columns of that display are blank anyway, so the dots there stay.
    EXPECT_EQ(ctx.screen.text(1, 43, 36),
              c.taken ? "  145.50000 mHZ  " + std::string(17, ' ') + ".." : std::string(36, '.'));
    EXPECT_EQ(ctx.screen.text(2, 43, 36), std::string(36, '.'));
    // A damaged frame is not treated as a negative acknowledgement, which would beep.
    EXPECT_EQ(rig.display.beeps, 0);
  }
}

// The stray 55 came first, so in a text held newest first it stands last, behind the preamble. It
// is kept in the trace and does not stop the frame from being recognised.
TEST_F(ReceptionTest, NoiseBeforeThePreambleStaysAtTheEndOfTheText) {
  openEdges();
  monitor();
  arrive(bytes({0x55}) + frequencyReply(145.5));
  EXPECT_EQ(monitorText(), "<------ 0145500000031CE0FEFE55\r\n");
  EXPECT_DOUBLE_EQ(ctx.radio.frequency, 145.5);
}

TEST_F(ReceptionTest, EmptyFramesAreTracedAndChangeNothing) {
  monitor();
  ctx.screen.locate(2, 1);
  // The X's show how far the line is redrawn: 6 characters and 38 blanks cover all 44 columns, so
  // nothing of an earlier, longer text is left.
  ctx.screen.print(std::string(44, 'X'));
  // A copy, taken so that the state after the two lone end bytes can be compared with it.
  const RadioState before = ctx.radio;
  arrive(bytes({0xFD, 0xFD}));
  EXPECT_EQ(monitorText(), "<------ \r\n<------ \r\n");
  EXPECT_EQ(ctx.screen.text(2, 1, 44), " ( 0 )" + std::string(38, ' '));
  EXPECT_EQ(ctx.radio.frequency, before.frequency);
  EXPECT_EQ(ctx.radio.modeText, before.modeText);
  EXPECT_EQ(ctx.screen.text(1, 43, 36), std::string(36, ' '));
}

// All three frequencies are in MHz, and both edges belong to the range: 144 and 148 are accepted,
// while 10 Hz beyond either is refused.
struct EdgeCase {
  double lower, upper, reported;
  bool accepted;
};

TEST_F(ReceptionTest, FrequencyIsTakenOnlyWithinTheBandEdges) {
  const EdgeCase cases[] = {
      {0, 0, 145.5, false},  // edges never read
      {144, 148, 145.5, true},
      {144, 148, 144, true},
      {144, 148, 148, true},
      {144, 148, 148.00001, false},
      {144, 148, 143.99999, false},
      {0, 99999, 9999.999999, true},  // right after ReadBandEdges everything fits
      {0, 99999, 0, true},
  };
  for (const auto& c : cases) {
    // No case reports 7, so finding it afterwards proves that the report was refused.
    ctx.radio.frequency = 7;
    ctx.radio.lowerEdge = c.lower;
    ctx.radio.upperEdge = c.upper;
    ctx.screen.locate(1, 43);
    ctx.screen.print(std::string(34, '.'));
    arrive(frequencyReply(c.reported));
    if (c.accepted) {
      EXPECT_DOUBLE_EQ(ctx.radio.frequency, c.reported) << c.reported;
      EXPECT_EQ(ctx.screen.text(1, 60, 17), std::string(17, ' '));
      EXPECT_NE(ctx.screen.text(1, 43, 17), std::string(17, '.'));
    } else {
      // A refused report leaves the display alone as well, so the screen never shows a frequency
      // the state does not hold.
      EXPECT_EQ(ctx.radio.frequency, 7) << c.reported;
      EXPECT_EQ(ctx.screen.text(1, 43, 34), std::string(34, '.')) << c.reported;
    }
  }
}

struct RangeCase {
  const char* what;
  uint8_t address;
  // Tells edges the radio has answered with from edges never read. In the latter case even a
  // frequency inside one of the model's ranges, 432.1 on the IC-9700, is refused.
  EdgeSource source;
  double lower, upper, reported;
  bool taken;
  double lowerAfter, upperAfter;
};

// A radio with several receive ranges answers a band-edge read with the edges of the range it is
// in; tuned into another of them on its own panel, its report is followed there. A radio with one
// range keeps to its edges, and nothing outside every range of the model is taken.
TEST_F(ReceptionTest, AReportInAnotherOfTheModelsRangesMovesTheEdgesThere) {
  // The edges in force are tried first, then the model's ranges. On the IC-705, 435 lies outside
  // 0.03 to 200 but inside 400 to 470, so it is taken and the edges become 400 and 470. A report
  // of exactly 200 is within the radio's own edges and moves nothing, although the model's range
  // stops at 199.999999.
  const RangeCase cases[] = {
      {"IC-751A, inside its coverage but outside the radio's edges", 0x1C, EdgeSource::kRadio, 1.8,
       30, 0.5, false, 1.8, 30},
      {"IC-7300, inside its coverage but outside the radio's edges", 0x94, EdgeSource::kRadio, 1.8,
       30, 50, false, 1.8, 30},
      {"IC-705 from HF to 70 cm", 0xA4, EdgeSource::kRadio, 0.03, 200, 435, true, 400, 470},
      {"IC-705 from 70 cm back to HF", 0xA4, EdgeSource::kRadio, 400, 470, 14.2, true, 0.03,
       199.999999},
      {"IC-9700 from 2 m to 70 cm", 0xA2, EdgeSource::kRadio, 144, 148, 432.1, true, 430, 450},
      {"IC-9700, outside every range", 0xA2, EdgeSource::kRadio, 144, 148, 300, false, 144, 148},
      {"IC-9700, the edges never read", 0xA2, EdgeSource::kNone, 0, 0, 432.1, false, 0, 0},
      {"IC-705, within the radio's own edges beyond the model's", 0xA4, EdgeSource::kRadio, 0.03,
       200, 200, true, 0.03, 200},
      {"IC-R7000 into its upper range", 0x08, EdgeSource::kRadio, 25, 1000, 1100, true, 1025, 2000},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Selecting comes first, so that the state set below is what the report meets, whatever the
    // selection or the previous case left behind.
    selectRadio(ctx, c.address);
    ctx.radio.frequency = 7;
    ctx.radio.lowerEdge = c.lower;
    ctx.radio.upperEdge = c.upper;
    ctx.radio.edgeSource = c.source;
    ctx.screen.locate(1, 43);
    ctx.screen.print(std::string(34, '.'));
    arrive(frequencyReply(c.reported, c.address));
    // The tolerance is a thousandth of a hertz: it absorbs rounding in the conversion to MHz but
    // would not hide an error of one hertz.
    EXPECT_NEAR(ctx.radio.frequency, c.taken ? c.reported : 7, 1e-9);
    EXPECT_EQ(ctx.screen.text(1, 43, 17) == std::string(17, '.'), !c.taken)
        << ctx.screen.text(1, 43, 34);
    EXPECT_NEAR(ctx.radio.lowerEdge, c.lowerAfter, 1e-9);
    EXPECT_NEAR(ctx.radio.upperEdge, c.upperAfter, 1e-9);
  }
}

// The radio's own edges of a range may differ from the model's (here the IC-705's last hertz
// below 200 MHz): tuned back into a range it answered for, the radio has its own edges again.
TEST_F(ReceptionTest, BackInARangeTheRadioAnsweredForItsOwnEdgesServeAgain) {
  selectRadio(ctx, 0xA4);
  // The radio's answer puts the upper edge at 200, one hertz above the model's 199.999999. That
  // hertz is what the later reports test.
  arrive(bandEdgesReply(0.03, 200, 0xA4));
  arrive(frequencyReply(435, 0xA4));
  EXPECT_NEAR(ctx.radio.lowerEdge, 400, 1e-9);
  EXPECT_NEAR(ctx.radio.upperEdge, 470, 1e-9);
  // Measured against the model's range alone this report would be refused; it is taken because the
  // edges answered earlier are remembered while 400 to 470 is in force.
  arrive(frequencyReply(200, 0xA4));
  EXPECT_NEAR(ctx.radio.frequency, 200, 1e-9);
  EXPECT_NEAR(ctx.radio.lowerEdge, 0.03, 1e-9);
  EXPECT_NEAR(ctx.radio.upperEdge, 200, 1e-9);
  // Another radio's answers are not this one's.
  selectRadio(ctx, 0x88);  // IC-7100, the same ranges
  arrive(frequencyReply(435, 0x88));
  // One hertz above the model's range, and this radio has answered no edges of its own, so the
  // report is refused and 435 stays.
  arrive(frequencyReply(200, 0x88));
  EXPECT_NEAR(ctx.radio.frequency, 435, 1e-9);
}

TEST_F(ReceptionTest, FrequencyWithNoValueShowsDashesAndKeepsTheFrequency) {
  openEdges();
  ctx.radio.frequency = 7;
  // The frame has the right length and is processed, but F is not a decimal digit, so there is no
  // value. Unlike a damaged frame, it does change the display.
  arrive(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}));
  EXPECT_EQ(ctx.radio.frequency, 7);
  EXPECT_EQ(ctx.screen.text(1, 43, 17), "----------- mHZ  ");
}

// The frame runs from the controller to the radio, the reverse of a reply, and its value is taken
// all the same: the display follows a frequency we set without a further read.
TEST_F(ReceptionTest, EchoOfOwnFrequencySetShowsTheNewFrequency) {
  openEdges();
  std::vector<uint8_t> echo = bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x05});
  for (uint8_t b : civ::frequencyData(145.5 + kNudge, 0x1C)) echo.push_back(b);
  echo.push_back(0xFD);
  arrive(echo);
  EXPECT_DOUBLE_EQ(ctx.radio.frequency, 145.5);
  EXPECT_EQ(ctx.screen.text(1, 43, 17), "  145.50000 mHZ  ");
}

TEST_F(ReceptionTest, AcknowledgementsAndTheSingleBeepOfANegativeOne) {
  arrive(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0xFB, 0xFD}));
  EXPECT_EQ(ctx.screen.text(2, 60, 2), "OK");
  EXPECT_EQ(rig.display.beeps, 0);
  // The beep count runs on from the first frame, so 1 here means one beep for the negative answer
  // and none for the positive.
  arrive(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0xFA, 0xFD}));
  EXPECT_EQ(ctx.screen.text(2, 60, 2), "NG");
  EXPECT_EQ(rig.display.beeps, 1);
  EXPECT_TRUE(rig.serial.sent.empty());  // never answered, never resent
}

TEST_F(ReceptionTest, BandEdgeReplySetsBothEdges) {
  // The lower edge 00 00 80 01 00 reads from its last byte as 0001800000 Hz, or 1.8 MHz; after the
  // separator 2D, 00 00 00 30 00 gives 30 MHz.
  arrive(
      bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x02, 0, 0, 0x80, 0x01, 0, 0x2D, 0, 0, 0, 0x30, 0x00, 0xFD}));
  EXPECT_DOUBLE_EQ(ctx.radio.lowerEdge, 1.8);
  EXPECT_DOUBLE_EQ(ctx.radio.upperEdge, 30.0);
  EXPECT_EQ(ctx.screen.text(1, 43, 36), "    1.80000 mHZ to    30.00000 mHZ  ");

  // Edges without decimal digits are shown as dashes, and the two stored before remain in force.
  arrive(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x2D, 0xFF, 0xFF, 0xFF,
                0xFF, 0xFF, 0xFD}));
  EXPECT_DOUBLE_EQ(ctx.radio.lowerEdge, 1.8);
  EXPECT_DOUBLE_EQ(ctx.radio.upperEdge, 30.0);
  EXPECT_EQ(ctx.screen.text(1, 43, 36), "----------- mHZ to ----------- mHZ  ");
}

TEST_F(ReceptionTest, OffsetModeAndVfoReports) {
  // The offset has three bytes and counts in steps of 100 Hz: 00 60 00 reads as 006000, which is
  // 600,000 Hz or 0.6 MHz.
  arrive(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x0C, 0x00, 0x60, 0x00, 0xFD}));
  EXPECT_DOUBLE_EQ(ctx.radio.offset, 0.6);
  EXPECT_EQ(ctx.screen.text(2, 43, 17), "    0.60000 mHZ  ");

  arrive(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x0C, 0xFF, 0xFF, 0xFF, 0xFD}));
  EXPECT_DOUBLE_EQ(ctx.radio.offset, 0.6);
  EXPECT_EQ(ctx.screen.text(2, 43, 17), "----------- mHZ  ");

  arrive(bytes({0xFE, 0xFE, 0x00, 0x1C, 0x01, 0x01, 0xFD}));  // front-panel mode change
  EXPECT_EQ(ctx.radio.modeText, " USB ");
  EXPECT_EQ(ctx.screen.text(2, 63, 6), " USB  ");

  // A VFO report blanks the mode field on the screen and writes in a field of its own, while the
  // stored mode text is kept.
  arrive(bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x07, 0x01, 0xFD}));
  EXPECT_EQ(ctx.screen.text(2, 63, 6), "      ");
  EXPECT_EQ(ctx.screen.text(2, 74, 5), "VFO B");
  EXPECT_EQ(ctx.radio.modeText, " USB ");  // the VFO report stores nothing
}

TEST_F(ReceptionTest, FramesOfAnotherRadioAreTracedButIgnored) {
  openEdges();
  monitor();
  arrive(frequencyReply(145.5, 0x1A));
  EXPECT_EQ(ctx.radio.frequency, 0);
  EXPECT_EQ(monitorText(), "<------ 0145500000031AE0FEFE\r\n");

  // From here the roles are swapped: 1Ch is now the foreign radio. The edges opened above still
  // hold after the switch, as the 14.2 report is taken without opening them again.
  switchRadioAddress(ctx, 0x1A);
  arrive(frequencyReply(14.2, 0x1C));
  EXPECT_EQ(ctx.radio.frequency, 0);
  arrive(frequencyReply(14.2, 0x1A));
  EXPECT_DOUBLE_EQ(ctx.radio.frequency, 14.2);
}

TEST_F(ReceptionTest, TheEventModelAloneHoldsReceptionWhileTheHandlerRuns) {
  std::vector<SourceState> seen;
  // Replaces the handler bound in SetUp with one that records the source's state on both sides of
  // the real one. Held both times means that onSerialData did not switch reception back on itself;
  // exactly two entries mean that it was served once.
  ctx.events().bind(kSerialSource, [&] {
    seen.push_back(ctx.events().state(kSerialSource));
    onSerialData(ctx);  // a whole frame, processed inside
    seen.push_back(ctx.events().state(kSerialSource));
  });
  arrive(frequencyReply(145.5));
  EXPECT_EQ(seen, (std::vector<SourceState>{SourceState::kHeld, SourceState::kHeld}));
  EXPECT_EQ(ctx.events().state(kSerialSource), SourceState::kOn);
}

TEST_F(ReceptionTest, BytesLeftByAFullReadAreTakenWithoutWaitingForMore) {
  // 30 frequency reports are 330 bytes, more than one read takes. Whether reception was on
  // when they came or held and then switched on, all of them are processed at one waiting
  // point, and the frequency shown is the last one reported.
  for (SourceState during : {SourceState::kOn, SourceState::kHeld}) {
    SCOPED_TRACE(during == SourceState::kOn ? "on" : "held");
    openEdges();
    // Cleared so that the second pass cannot succeed on the value left by the first.
    ctx.radio.frequency = 0;
    ctx.events().set(kSerialSource, during);
    std::vector<uint8_t> burst;
    for (int i = 1; i <= 30; ++i) burst = burst + frequencyReply(14.0 + i / 1000.0);
    arrive(burst);
    // In the held pass the bytes are still in the port here, and the pollKey that follows has to
    // take them all though no new byte arrives.
    resumeReception(ctx.events());
    rig.waits.pollKey();
    EXPECT_EQ(rig.serial.waiting(), 0u);
    EXPECT_DOUBLE_EQ(ctx.radio.frequency, 14.030);
    // An event still pending with the port empty would call the handler again for nothing.
    EXPECT_FALSE(ctx.events().pending(kSerialSource));
  }
}

TEST_F(ReceptionTest, LongStreamWithoutEndStaysBoundedAndTheNextFrameIsRecognised) {
  openEdges();
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<uint8_t> noise(100 * 1024);
  for (uint8_t& b : noise) {
    // End and jam bytes are drawn again, since either would interrupt the single unbroken run
    // wanted here: 102,400 bytes, or 204,800 characters if nothing were dropped.
    do b = static_cast<uint8_t>(rng());
    while (b == civ::kEnd || b == civ::kJam);
  }
  rig.serial.inject(noise + frequencyReply(145.5));
  rig.serial.fillReceiveBuffer();
  size_t longest = 0;
  // Calls the handler directly, so that the length of the text can be measured after each read and
  // not just at the end.
  while (rig.serial.waiting() > 0) {
    onSerialData(ctx);
    longest = std::max(longest, ctx.radio.receivedText.size());
  }
  EXPECT_LE(longest, kReceivedTextLimit);
  EXPECT_DOUBLE_EQ(ctx.radio.frequency, 145.5);
  EXPECT_EQ(ctx.radio.receivedText, "");
}

TEST_F(ReceptionTest, OldestCharactersGoFirstAtTheLimit) {
  // A byte makes two characters, so this many fill the text exactly to its limit. The 22 that
  // follows goes two over, and a pair of the oldest 1s has to give way.
  for (size_t i = 0; i < kReceivedTextLimit / 2; ++i) rig.serial.inject(bytes({0x11}));
  rig.serial.inject(bytes({0x22}));
  rig.serial.fillReceiveBuffer();
  while (rig.serial.waiting() > 0) onSerialData(ctx);
  EXPECT_EQ(ctx.radio.receivedText.size(), kReceivedTextLimit);
  // The newest byte stands in front, which shows that the text was cut at its far end.
  EXPECT_EQ(ctx.radio.receivedText.substr(0, 4), "2211");
}

TEST_F(ReceptionTest, ReadFailureReachesTheFailureHandler) {
  rig.serial.lineError = true;
  // With a byte waiting, the next waiting point has a reason to read, and the read meets the line
  // error.
  rig.serial.inject(bytes({0xFE}));
  try {
    rig.waits.pollKey();
    FAIL() << "no failure";
  } catch (const Failure& f) {
    // The failure leaves pollKey as an exception, with the number and the place of the read intact
    // for whoever catches it.
    EXPECT_EQ(f.number, 57);
    EXPECT_EQ(f.location, Location::kSerialRead);
  }
}

}  // namespace
}  // namespace quillon
