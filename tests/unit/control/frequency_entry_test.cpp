#include "control/frequency_entry.hpp"

#include "control_fixture.hpp"
#include "radiolink/band_edges.hpp"

namespace quillon::test {
namespace {

class FrequencyEntryTest : public ControlTest {
 protected:
  // Types the answer once the prompt is up, and keeps what row 23 showed then.
  void answerLater(const std::string& answer) {
    // The answer is captured by value because this runs after answerLater has returned, when a
    // temporary made from a literal is gone.
    rig.wait.after(1'000'000, [this, answer] {
      promptRow = rig.screen.text(23);
      rig.keys.type(answer);
    });
  }
  std::string promptRow;
};

TEST_F(FrequencyEntryTest, KilohertzEntryForTheShortFieldRadio) {
  useAddress(0x04);
  ctx.radio.entryInKhz = true;
  setEdges(0.03, 30);
  answerLater("14234.5\r");
  setFrequency(ctx);
  EXPECT_EQ(promptRow.substr(24, 25), "Input Frequency (kHZ): ? ");
  // 14234.5 kHz is 14.2345 MHz, in pairs 14 23 45 00, sent reversed in four bytes where the
  // fixture's usual radio takes five.
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x05, 0x00, 0x45, 0x23, 0x14}}));
  EXPECT_NEAR(ctx.radio.frequency, 14.2345003, 1e-9);
  EXPECT_EQ(rig.screen.text(23, 1, 79), std::string(79, ' '));
}

TEST_F(FrequencyEntryTest, MegahertzEntryTunes) {
  setEdges(0.1, 30);
  answerLater("7.05\r");
  setFrequency(ctx);
  EXPECT_EQ(promptRow.substr(27, 25), "Input Frequency (mHZ): ? ");
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x05, 0x00, 0x00, 0x05, 0x07, 0x00}}));
  EXPECT_EQ(beeps(), 0);
}

TEST_F(FrequencyEntryTest, OutOfBandBeepsAndAsksForTheEdgesInstead) {
  for (const char* answer : {"31\r", "0.05\r", "1e999\r", "-1e999\r", "x\r"}) {
    SCOPED_TRACE(answer);
    rig.serial.sent.clear();
    rig.display.beeps = 0;
    setEdges(0.1, 30);
    ctx.radio.frequency = 14;
    rig.keys.type(answer);
    setFrequency(ctx);
    EXPECT_EQ(commands(), (std::vector<Bytes>{{0x02}}));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(ctx.radio.frequency, 14);
  }
}

struct RangeEntryCase {
  const char* what;
  uint8_t address;
  double lower, upper;  // the radio's own edges
  const char* typed;
  std::vector<Bytes> sent;
  int beeps;
};

// With the radio's own edges, a frequency typed in another of the model's ranges tunes there, as
// it does with the coverage as edges; one outside every range, or outside the only one, beeps and
// asks for the edges.
TEST_F(FrequencyEntryTest, AnotherOfTheModelsRangesTunesThere) {
  const RangeEntryCase cases[] = {
      {"IC-751A", 0x1C, 1.8, 30, "0.5\r", {{0x02}}, 1},
      {"IC-9700 to 70 cm", 0xA2, 144, 148, "432.1\r", {{0x05, 0x00, 0x00, 0x10, 0x32, 0x04}}, 0},
      {"IC-9700 outside every range", 0xA2, 144, 148, "300\r", {{0x02}}, 1},
  };
  for (const RangeEntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    nextCase(c.address);
    takeRadioEdges(ctx.radio, c.lower, c.upper);
    ctx.radio.frequency = 145;
    rig.keys.type(c.typed);
    setFrequency(ctx);
    EXPECT_EQ(commands(), c.sent);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(FrequencyEntryTest, TheEdgesThemselves) {
  setEdges(0.1, 30);
  rig.keys.type("30\r");
  setFrequency(ctx);  // passes the check, then the nudge wraps it
  // The stored value lies 0.0000003 MHz above the typed one, so 30 ends up past the upper edge and
  // the lower edge, 0.1 MHz, is sent.
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x10, 0x00, 0x00}));
  EXPECT_EQ(beeps(), 1);

  rig.keys.type("0.1\r");
  setFrequency(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x05, 0x00, 0x00, 0x10, 0x00, 0x00}));
  EXPECT_EQ(beeps(), 1);
}

// Numbers are whole-line answers too: 255 characters, whatever their leading blanks and zeros.
TEST_F(FrequencyEntryTest, LongNumberAnswersAreReadWhole) {
  const std::string zeros(25, '0');
  struct Case {
    bool khz;
    std::string answer;
    Bytes frame;
  };
  const Case cases[] = {
      {false, std::string(30, ' ') + "7.05", {0x05, 0x00, 0x00, 0x05, 0x07, 0x00}},
      {false, zeros + "14.2001", {0x05, 0x00, 0x01, 0x20, 0x14, 0x00}},
      {true, std::string(40, ' ') + zeros + "14234.5", {0x05, 0x00, 0x45, 0x23, 0x14}},
      {false, std::string(250, ' ') + "7.05", {0x05, 0x00, 0x00, 0x05, 0x07, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    rig.serial.sent.clear();
    useAddress(c.khz ? 0x04 : 0x1C);
    ctx.radio.entryInKhz = c.khz;
    setEdges(0.1, 30);
    rig.screen.locate(24, 1);
    rig.screen.print("ROW24");
    rig.keys.type(c.answer + "\r");
    setFrequency(ctx);
    EXPECT_EQ(commands(), (std::vector<Bytes>{c.frame}));
    EXPECT_EQ(beeps(), 0);
    // The echo ran on over row 24, which shows again what it held.
    EXPECT_EQ(rig.screen.text(24, 1, 6), "ROW24 ");
  }
  // The offset too; past 255 characters the rest is refused.
  rig.keys.type(zeros + "1.25" + std::string(240, 'x') + "\r");
  writeOffset(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x0D, 0x00, 0x25, 0x01}));
  rig.keys.type(std::string(252, ' ') + "1.25\r");
  writeOffset(ctx);
  EXPECT_EQ(lastCommand(), (Bytes{0x0D, 0x00, 0x20, 0x01}));
}

TEST_F(FrequencyEntryTest, OffsetsAreSentAsMagnitudesInHundredHertz) {
  // In units of 100 Hz, 1.25 MHz is 012500, sent as 00 25 01. Three bytes hold six digits, so
  // 123.4567 MHz, or 1234567, loses its leading 1 in the frame while the stored offset keeps it.
  const std::pair<const char*, Bytes> cases[] = {
      {"1.25\r", {0x0D, 0x00, 0x25, 0x01}},
      {"-0.6\r", {0x0D, 0x00, 0x60, 0x00}},
      {"\r", {0x0D, 0x00, 0x00, 0x00}},
      {"123.4567\r", {0x0D, 0x67, 0x45, 0x23}},
  };
  for (const auto& [answer, frame] : cases) {
    SCOPED_TRACE(answer);
    answerLater(answer);
    writeOffset(ctx);
    EXPECT_EQ(promptRow.substr(27, 32), "Input Offset Frequency (mHZ): ? ");
    EXPECT_EQ(lastCommand(), frame);
  }
  EXPECT_NEAR(ctx.radio.offset, 123.4567003, 1e-9);
}

}  // namespace
}  // namespace quillon::test
