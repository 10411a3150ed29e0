/*
 * Runs the frequency menu against the fixture's fake screen, keyboard, serial port and clock, then
 * checks the cells drawn and the frames sent. A test fills the book with setEntry, queues keys
 * directly or from a timer, and calls frequencyMenu, which returns once an answer leaves it. Hence
 * each key script ends with a leaving answer, in most cases 0. Text that is wiped on leaving has
 * to be copied out by a timer callback while the menu still waits.
 */
#include "console/frequency_menu.hpp"

#include "core/format.hpp"
#include "records/station_log.hpp"
#include "unit/control/control_fixture.hpp"

namespace quillon::test {
namespace {

class FrequencyMenuTest : public ControlTest {
 protected:
  // The wide range takes in every frequency that is tuned here, up to 145.5; 1296.1 lies above it
  // but is only listed.
  FrequencyMenuTest() { setEdges(0.1, 450); }

  // Runs fn once the menu waits for its selection, i.e. after the reads of its drawing.
  void whenAsked(std::function<void()> fn) { rig.wait.after(2'000'000'000, std::move(fn)); }
  // Twenty cells are one block's width, so columns 1, 21, 41 and 61 each start an entry.
  std::string entryRow(int row, int col) const { return rig.screen.text(row, col, 20); }
};

TEST_F(FrequencyMenuTest, ListsStoredEntriesDownTheFirstColumnWithPrompts) {
  setEntry(1, 14.2f, "USB", "Twenty metres");
  setEntry(2, 7.05f, "LSB", "Forty");
  setEntry(5, 145.5f, "FM", "Repeater");
  std::string row23, row24;
  whenAsked([&] {
    row23 = rig.screen.text(23);
    row24 = rig.screen.text(24);
    rig.keys.type("0\r");
  });
  frequencyMenu(ctx);

  EXPECT_EQ(rig.screen.text(1, 1, 16), "*IC-751A        ");
  EXPECT_EQ(rig.screen.at(1, 1).fg, kBrightWhite);
  // An entry is a two-wide number, a bracket, the frequency in seven cells with three decimals,
  // the first letter of the mode, a space, seven cells of description and a space: 2+1+7+1+1+7+1 =
  // 20. "Repeater" therefore loses its last letter.
  EXPECT_EQ(entryRow(3, 1), " 1) 14.200U Twenty  ");
  EXPECT_EQ(entryRow(4, 1), " 2)  7.050L Forty   ");
  // Entry 5 follows entry 2 directly because the unused numbers 3 and 4 take no row.
  EXPECT_EQ(entryRow(5, 1), " 5)145.500F Repeate ");
  EXPECT_EQ(rig.screen.text(6, 1), std::string(80, ' '));
  EXPECT_EQ(rig.screen.at(3, 1).fg, kMagenta);
  EXPECT_EQ(rig.screen.at(3, 1).bg, kBlue);
  EXPECT_TRUE(rig.screen.softKeysShown());
  const std::string hint = " (an invalid entry will return to previous screen)";
  EXPECT_EQ(row23.substr(0, hint.size()), hint);
  // The prompt is 34 characters long, so the cursor block stands in column 35.
  EXPECT_EQ(row24.substr(0, 35), "Enter Menu Selection, or C, D, L: " + std::string(1, kFullBlock));
  // Leaving clears both prompt rows; the reads show the radio's state.
  EXPECT_EQ(rig.screen.text(23), std::string(80, ' '));
  EXPECT_EQ(rig.screen.text(24, 1, 79), std::string(79, ' '));
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x03}, {0x04}}));
}

TEST_F(FrequencyMenuTest, BlocksOfTwentyStartAtColumns1To61AndStopAtTheScreenEdge) {
  for (int n = 1; n <= 99; ++n) setEntry(n, 10.0f + n, "AM", "E" + std::to_string(n));
  // Number 61 ends the third block, at row 22, column 41. Its 22 cells reach column 62, yet entry
  // 81 beside it must still read correctly from column 61.
  setEntry(61, 1296.1f, "FM", "Beacon");  // too wide for its field
  setEntry(3, 0);                         // an empty entry takes no row
  whenAsked([&] { rig.keys.type("85\r0\r"); });
  frequencyMenu(ctx);

  EXPECT_EQ(entryRow(3, 1), " 1) 11.000A E1      ");
  EXPECT_EQ(entryRow(4, 1), " 2) 12.000A E2      ");
  EXPECT_EQ(entryRow(5, 1), " 4) 14.000A E4      ");
  EXPECT_EQ(entryRow(22, 1), "21) 31.000A E21     ");
  // The block was full after 21 numbers (one empty); the next one opens at row 3, column 21.
  EXPECT_EQ(entryRow(3, 21), "22) 32.000A E22     ");
  EXPECT_EQ(entryRow(3, 41), "42) 52.000A E42     ");
  EXPECT_EQ(entryRow(3, 61), "62) 72.000A E62     ");
  EXPECT_EQ(entryRow(22, 61), "81) 91.000A E81     ");
  // Entries past the fourth block are not drawn (nothing wrapped onto row 4 from column 80),
  // but they are still tuned to by number.
  EXPECT_EQ(rig.screen.text(3, 80, 1), " ");
  // Entry 85 holds 10 + 85 = 95 MHz. The frequency goes out as decimal digit pairs, lowest first:
  // 0095000000 Hz becomes 00 00 00 95 00. Mode 02 is AM.
  EXPECT_EQ(commands(), (std::vector<Bytes>{
                            {0x03}, {0x04}, {0x05, 0x00, 0x00, 0x00, 0x95, 0x00}, {0x06, 0x02}}));
}

TEST_F(FrequencyMenuTest, TheTwentyFirstEntryOpensTheSecondBlockAndWideValuesPushRight) {
  for (int n = 1; n <= 21; ++n) setEntry(n, 1.0f, "CW", "x");
  setEntry(21, 1296.1f, "FM", "Beacon");
  whenAsked([&] { rig.keys.type("0\r"); });
  frequencyMenu(ctx);
  // Twenty entries fill rows 3 to 22, so number 20 is on the last row and 21 starts the next
  // block.
  EXPECT_EQ(entryRow(22, 1), "20)  1.000C x       ");
  // 1296.100 needs eight cells in a field of seven; it is printed whole behind a percent sign,
  // which makes the entry 22 cells wide instead of 20.
  EXPECT_EQ(rig.screen.text(3, 21, 22), "21)%1296.100F Beacon  ");
}

TEST_F(FrequencyMenuTest, WideValueInTheLastBlockIsCutAtColumn80) {
  for (int n = 1; n <= 61; ++n) setEntry(n, 1.0f, "CW", "x");
  setEntry(61, 1296.1f, "FM", "Beacon");
  whenAsked([&] { rig.keys.type("0\r"); });
  frequencyMenu(ctx);
  // From column 61 the 22 cells would end at column 82. The two past column 80 are dropped, and
  // the check of row 4 shows that they did not wrap.
  EXPECT_EQ(rig.screen.text(3, 61, 20), "61)%1296.100F Beacon");
  EXPECT_EQ(entryRow(4, 1), " 2)  1.000C x       ");
}

TEST_F(FrequencyMenuTest, TypingAnEntryNumberTunesToItAndAsksAgain) {
  setEntry(1, 14.2f, "USB", "Twenty");
  setEntry(2, 7.05f, "LSB", "Forty metres net");
  std::string row2, input;
  whenAsked([&] {
    rig.keys.type("2\r");
    // This second timer starts when the first fires, so it looks at the screen after the tuning,
    // when the menu is waiting again.
    rig.wait.after(2'000'000'000, [&] {
      row2 = rig.screen.text(2, 1, 65);
      input = rig.screen.text(24, 35, 17);
      rig.keys.type("0\r");
    });
  });
  frequencyMenu(ctx);
  // 7.05 MHz is 0007050000 Hz, sent as 00 00 05 07 00, and mode 00 is LSB. There is no second 03
  // and 04 pair: asking again after tuning does not repeat the reads.
  EXPECT_EQ(commands(), (std::vector<Bytes>{
                            {0x03}, {0x04}, {0x05, 0x00, 0x00, 0x05, 0x07, 0x00}, {0x06, 0x00}}));
  // Row 2 shows the description in a field of 61, so text that the list cuts to seven characters
  // is readable here.
  EXPECT_EQ(row2, " 2  " + textField("Forty metres net", 61));
  EXPECT_EQ(input, std::string(1, kFullBlock) + std::string(16, ' '));
}

TEST_F(FrequencyMenuTest, AnswersThatLeaveAndAnswersThatAreIgnored) {
  setEntry(1, 14.2f);
  setEntry(5, 21.2f);
  // Empty entry 4, 0 and anything that is not a number leave; above the top or negative is
  // asked again (0 then leaves, without anything tuned).
  const std::pair<const char*, size_t> cases[] = {
      {"4\r", 2},    {"0\r", 2},     {"x\r", 2},           {"\r", 2},        {"\x1b", 2},
      {"6\r0\r", 2}, {"-1\r0\r", 2}, {"99999999\r0\r", 2}, {"-1e9\r0\r", 2}, {"5\r0\r", 4},
  };
  for (const auto& [typed, frames] : cases) {
    SCOPED_TRACE(testing::PrintToString(typed));
    // The cases share one rig, so frames of the previous case must not be counted.
    rig.serial.sent.clear();
    rig.keys.type(typed);
    frequencyMenu(ctx);
    // Two frames are just the reads of the drawing; four add the frequency and mode of a tuned
    // entry.
    EXPECT_EQ(rig.serial.sent.size(), frames);
    // Separates asking again from leaving: had "6" left the menu, the frame count would still be 2
    // but "0\r" would remain unread.
    EXPECT_TRUE(rig.keys.bytes.empty());
  }
}

TEST_F(FrequencyMenuTest, EntryOfAnotherRadioSwitchesToItFirst) {
  setEntry(1, 145.5f, "FM", "Calling", 0x10);
  rig.keys.type("1\r0\r");
  frequencyMenu(ctx);
  EXPECT_EQ(ctx.radio.address, 0x10);
  EXPECT_FALSE(ctx.radio.entryInKhz);
  EXPECT_EQ(ctx.radio.signatures, civ::buildReplySignatures(0x10));
  EXPECT_EQ(rig.screen.text(1, 1, 16), "IC-275A/E/H     ");
  const auto& sent = rig.serial.sent;
  ASSERT_EQ(sent.size(), 5u);
  // The first two frames are the reads of the drawing. After the switch the new address 0x10 is in
  // the third byte, and command 02 goes out before anything is tuned.
  EXPECT_EQ(sent[2].bytes, (Bytes{0xFE, 0xFE, 0x10, 0xE0, 0x02, 0xFD}));
  // 145.5 MHz is 0145500000 Hz, so the pairs run 00 00 50 45 01.
  EXPECT_EQ(sent[3].bytes,
            (Bytes{0xFE, 0xFE, 0x10, 0xE0, 0x05, 0x00, 0x00, 0x50, 0x45, 0x01, 0xFD}));
  EXPECT_EQ(sent[4].bytes, (Bytes{0xFE, 0xFE, 0x10, 0xE0, 0x06, 0x05, 0xFD}));
}

TEST_F(FrequencyMenuTest, EntryUnitStaysWhenRecallSwitchesToTheShortFieldRadio) {
  setEntry(1, 14.2f, "USB", "", 0x04);
  rig.keys.type("1\r0\r");
  frequencyMenu(ctx);
  EXPECT_EQ(ctx.radio.address, 0x04);
  EXPECT_FALSE(ctx.radio.entryInKhz);
  // This radio takes four pairs instead of five: 14200000 Hz becomes 00 00 20 14, without the
  // closing 00 for the highest digits.
  EXPECT_EQ(rig.serial.sent[3].bytes,
            (Bytes{0xFE, 0xFE, 0x04, 0xE0, 0x05, 0x00, 0x00, 0x20, 0x14, 0xFD}));
}

TEST_F(FrequencyMenuTest, CaptureThenTheListIsDrawnAgain) {
  setEntry(1, 14.2f);
  ctx.radio.frequency = 7.0253;
  // The empty answer after C leaves the choice of number to the menu, which takes 2, the one above
  // the only stored entry.
  rig.keys.type("c\r\rNew one\r0\r");
  frequencyMenu(ctx);
  // The book stores a float while the radio state is compared as a double elsewhere, so the
  // expected value needs the f suffix.
  EXPECT_EQ(ctx.book.entries[2].frequency, 7.0253f);
  EXPECT_EQ(ctx.book.entries[2].description, "New one");
  EXPECT_EQ(ctx.book.top, 2);
  EXPECT_EQ(entryRow(4, 1), " 2)  7.025L New one ");
}

TEST_F(FrequencyMenuTest, DeleteEmptiesTheEntryButKeepsItsText) {
  setEntry(1, 14.2f, "USB", "One");
  setEntry(2, 7.05f, "LSB", "Two");
  setEntry(3, 3.6f, "LSB", "Three");
  rig.keys.type("D\r2\r0\r");
  frequencyMenu(ctx);
  // A frequency of 0 is what marks an entry as empty; the text stays and top is not lowered, even
  // though the list now skips the number.
  EXPECT_EQ(ctx.book.entries[2].frequency, 0);
  EXPECT_EQ(ctx.book.entries[2].description, "Two");
  EXPECT_EQ(ctx.book.top, 3);
  EXPECT_TRUE(ctx.session.configChanged);
  EXPECT_EQ(entryRow(4, 1), " 3)  3.600L Three   ");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(FrequencyMenuTest, DeleteRefusesNumbersThatNameNoEntry) {
  setEntry(1, 14.2f);
  // Covers zero, negatives, the first number past 99, values far out of range, text and an empty
  // answer.
  for (const char* typed : {"0", "-3", "100", "32767", "1e9", "-1e9", "x", ""}) {
    SCOPED_TRACE(typed);
    // Beeps and the changed flag outlast a pass of the loop, so both are reset to judge each
    // answer alone.
    rig.display.beeps = 0;
    ctx.session.configChanged = false;
    rig.keys.type(std::string("d\r") + typed + "\r0\r");
    frequencyMenu(ctx);
    EXPECT_EQ(beeps(), 1);
    EXPECT_FALSE(ctx.session.configChanged);
    EXPECT_EQ(ctx.book.entries[1].frequency, 14.2f);
  }
}

TEST_F(FrequencyMenuTest, LogStationKeepsTheListAndAsksAgain) {
  setEntry(1, 14.2f);
  rig.keys.type("L\rW1AW\r599\r579\rNewington\rHiram\r");
  rig.wait.after(5'000'000'000, [&] {
    // The marker goes into cells that the one-entry list leaves blank, after the contact is
    // logged; a redrawn list would wipe it.
    rig.screen.locate(12, 70);
    rig.screen.print("MARK");
    rig.keys.type("0\r");
  });
  frequencyMenu(ctx);
  EXPECT_EQ(rig.screen.text(12, 70, 4), "MARK");
  EXPECT_NE(rig.files.contents[kStationLogName].find("W1AW"), std::string::npos);
  // The prompts and the reads of the menu come again, the list is not drawn again.
  EXPECT_EQ(commands().back(), Bytes{0x04});
  EXPECT_EQ(entryRow(3, 1).substr(0, 3), " 1)");
}

}  // namespace
}  // namespace quillon::test
