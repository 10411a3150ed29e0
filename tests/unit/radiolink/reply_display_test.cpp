/*
 * Checks which screen cells the reply display functions write, in which colours, and which cells
 * they leave alone. The fixture fills rows 1 and 2 with cyan marks and then puts yellow on blue in
 * force, so a written cell differs from an untouched one in text and colour. Tests call a show
 * function on the rig's screen and read the cells back by row, column and length, both counted
 * from 1.
 */
#include "radiolink/reply_display.hpp"

#include <gtest/gtest.h>

#include "radiolink/radio_catalog.hpp"
#include "radiolink/reception.hpp"
#include "unit/core/fake_platform.hpp"
#include "unit/radiolink/radio_rig.hpp"

namespace quillon {
namespace {

// The colours of a run of cells, as "fg/bg" when they are all the same, else "mixed".
std::string coloursOf(const ScreenBuffer& s, int row, int col, int len) {
  const Cell& first = s.at(row, col);
  for (int c = col; c < col + len; ++c) {
    if (s.at(row, c).fg != first.fg || s.at(row, c).bg != first.bg) return "mixed";
  }
  return std::to_string(first.fg) + "/" + std::to_string(first.bg);
}

class ReplyDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows 1 and 2 full of marks, so every cell a step writes or leaves alone shows.
    ctx.screen.color(kCyan, kBlack);
    // Printing does not return to column 1 of the next row by itself here, so each row is located
    // first; 80 marks reach the last column checked below.
    for (int row : {1, 2}) {
      ctx.screen.locate(row, 1);
      ctx.screen.print(std::string(80, 'X'));
    }
    ctx.screen.color(kYellow, kBlue);
  }
  const ScreenBuffer& s() { return ctx.screen; }

  test::Rig rig;
  Context& ctx = rig.ctx;
};

TEST_F(ReplyDisplayTest, FrequencyInReverseAndTheRestOfTheRowBlank) {
  // The field is 17 cells, columns 43 to 59, in black on white (0/7). The next 17, columns 60 to
  // 76, are blanked in the colours in force (14/1), and the marks resume at 77.
  showFrequency(ctx.screen, 145.5);
  EXPECT_EQ(s().text(1, 43, 17), "  145.50000 mHZ  ");
  EXPECT_EQ(coloursOf(s(), 1, 43, 17), "0/7");
  EXPECT_EQ(s().text(1, 60, 17), std::string(17, ' '));
  EXPECT_EQ(coloursOf(s(), 1, 60, 17), "14/1");
  EXPECT_EQ(s().text(1, 1, 42), std::string(42, 'X'));
  EXPECT_EQ(s().text(1, 77, 4), "XXXX");
  // The reverse colours must not leak into what is printed next.
  EXPECT_EQ(s().fg(), kYellow);
  EXPECT_EQ(s().bg(), kBlue);
}

TEST_F(ReplyDisplayTest, BandEdgesInTheColourInForceThenAFrequencyOverThem) {
  ctx.screen.color(kWhite, kBlue);
  showBandEdges(ctx.screen, 144, 148);
  EXPECT_EQ(s().text(1, 43, 36), "  144.00000 mHZ to   148.00000 mHZ  ");
  EXPECT_EQ(coloursOf(s(), 1, 43, 36), "7/1");
  EXPECT_EQ(s().text(1, 79, 2), "XX");

  ctx.screen.color(kYellow, kBlue);
  // The edges took 36 cells, columns 43 to 78, while a frequency reaches only column 76.
  showFrequency(ctx.screen, 145.5);
  EXPECT_EQ(s().text(1, 43, 17), "  145.50000 mHZ  ");
  EXPECT_EQ(s().text(1, 60, 17), std::string(17, ' '));
  EXPECT_EQ(s().text(1, 77, 2), "  ");  // the band edges' last two blanks stay
}

TEST_F(ReplyDisplayTest, PlaceholdersInTheColourInForce) {
  showFrequencyNoValue(ctx.screen);
  EXPECT_EQ(s().text(1, 43, 17), "----------- mHZ  ");
  EXPECT_EQ(coloursOf(s(), 1, 43, 17), "14/1");
  // Unlike a real frequency, the placeholder does not blank the cells after its own 17.
  EXPECT_EQ(s().text(1, 60, 1), "X");
  showBandEdgesNoValue(ctx.screen);
  EXPECT_EQ(s().text(1, 43, 36), "----------- mHZ to ----------- mHZ  ");
  showOffsetNoValue(ctx.screen);
  EXPECT_EQ(s().text(2, 43, 17), "----------- mHZ  ");
  EXPECT_EQ(coloursOf(s(), 2, 43, 17), "14/1");
}

TEST_F(ReplyDisplayTest, OffsetInReverse) {
  showOffset(ctx.screen, 0.6);
  EXPECT_EQ(s().text(2, 43, 17), "    0.60000 mHZ  ");
  EXPECT_EQ(coloursOf(s(), 2, 43, 17), "0/7");
  EXPECT_EQ(s().text(2, 60, 1), "X");
  EXPECT_EQ(s().fg(), kYellow);
}

TEST_F(ReplyDisplayTest, Acknowledgements) {
  showAcknowledgement(ctx, true);
  // Reading one cell either side shows that the answer takes columns 60 and 61 and nothing more.
  EXPECT_EQ(s().text(2, 59, 4), "XOKX");
  EXPECT_EQ(rig.display.beeps, 0);
  showAcknowledgement(ctx, false);
  EXPECT_EQ(s().text(2, 60, 2), "NG");
  EXPECT_EQ(rig.display.beeps, 1);
}

TEST_F(ReplyDisplayTest, ModeFieldIsSixColumns) {
  const std::pair<const char*, const char*> cases[] = {
      {" C W ", " C W  "}, {"SSB(R7000)", "SSB(R7"}, {"------", "------"},
      {"", "      "},      {"FM", "FM    "},
  };
  for (auto [mode, shown] : cases) {
    showMode(ctx.screen, mode);
    // The field is columns 63 to 68, read with a mark on both sides. Each case is written over the
    // last, so "FM" must bring its own four blanks.
    EXPECT_EQ(s().text(2, 62, 8), std::string("X") + shown + "X") << mode;
  }
}

TEST_F(ReplyDisplayTest, VfoBlanksTheModeField) {
  showMode(ctx.screen, " USB ");
  showVfo(ctx.screen, 'A');
  EXPECT_EQ(s().text(2, 63, 6), "      ");
  EXPECT_EQ(s().text(2, 69, 5), "XXXXX");
  EXPECT_EQ(s().text(2, 74, 5), "VFO A");
  showVfo(ctx.screen, 'B');
  EXPECT_EQ(s().text(2, 74, 5), "VFO B");
}

}  // namespace
}  // namespace quillon
