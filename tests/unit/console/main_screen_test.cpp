/*
 * Draws the main screen into the fake rig's screen buffer and reads it back, so that texts,
 * colours and positions are pinned to exact cells. A test first sets the state it needs (radio
 * address, wall clock, pacing count), then calls drawMainScreen and compares whole rows or single
 * cells. Rows and columns count from 1, and cell colours are compared as "fg/bg" strings. Tests
 * that draw several states take a fresh rig for each, so nothing left from an earlier drawing can
 * satisfy or spoil a later check.
 */
#include "console/main_screen.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/main_menu.hpp"
#include "radiolink/radio_catalog.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

class MainScreenTest : public ::testing::Test {
 protected:
  // The labels must be in the screen buffer before a test looks at row 25. Tests that build their
  // own Rig go without them and read row 3 only.
  MainScreenTest() { rig.screen.setSoftKeyLabels(softKeyLabels()); }
  void draw() { drawMainScreen(rig.ctx); }
  std::string row(int r) { return rig.screen.text(r, 1, ScreenBuffer::kCols); }
  // The colours of one cell as "fg/bg".
  std::string colours(int r, int c) {
    const Cell& cell = rig.screen.at(r, c);
    return std::to_string(cell.fg) + "/" + std::to_string(cell.bg);
  }

  Rig rig;
};

// A row of 80 columns with the given texts at their columns.
std::string place(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(ScreenBuffer::kCols, ' ');
  // Columns count from 1 and string positions from 0, hence col - 1. As many characters go out as
  // come in, so the row keeps its 80 columns; a text running past column 80 would lengthen it and
  // fail the comparison.
  for (const auto& [col, text] : parts) row.replace(col - 1, text.size(), text);
  return row;
}

TEST_F(MainScreenTest, TextGrid) {
  rig.ctx.radio.address = 0x04;
  // Adds 36000 + 660 + 12 = 36672 seconds. Row 1 is expected to show 10:11:12, so the rig's clock
  // has to start at midnight of the displayed day.
  rig.wall.utc += 10 * 3600 + 11 * 60 + 12;
  draw();
  const std::string blank = place({});
  // Index 0 is a filler, so that the index is the screen row; the loop below starts at 1.
  const std::string rows[26] = {
      "",
      place({{1, "Quillon V.3.3a     12-22-2025  10:11:12"}}),
      place({{1, "CI-V control for ICOM radios"}}),
      place({{30, "[ MAIN MENU IC-735 ]"}}),
      place({{12, "1.  Go to MEMO mode                   d. DOS Shell"}}),
      place({{12, "2.  Set Memory Channel to n           =  VFO A->VFO B"}}),
      place({{12, "3.  VFO --> Memory Write              b. Band Edge Read"}}),
      place({{12, "4.  Memory --> VFO Write              o. Offset Read"}}),
      place({{12, "5.  Memory Clear                      w. Offset Write"}}),
      place({{12, "6.  Frequency Menu                    c. CLS/Reset Scr"}}),
      place({{12, "7.  Set TR Memories 1 to 12           r. Choose Radio"}}),
      place({{12, "8.  Capture Transceiver Freq/Mode     t. Set Time"}}),
      place({{12, "9.  Scan Program Memory Locations     s. Toggle HDW Scan"}}),
      place({{12, "f.  Set Frequency (Ctrl Home)         l. Log Utilities"}}),
      blank,
      place({{1, "[NO Caps Lock]"}, {29, "INPUT MENU NO. or F-Key or:"}, {57, "\xDB"}}),
      blank,
      place({{1, "ESC or F9"}, {19, "  Ctrl PgDn:  -1 mHZ    Ctrl PgUp:  +1 mHZ"}}),
      place({{1, " to Quit"}, {19, "  Shft PgDn: -10 kHZ    Shft PgUP: +10 kHZ"}}),
      place({{19, "  Cursor Dn:  -1 kHZ           Up:  +1 kHZ"}}),
      place({{1, "Any other Key"}, {19, "Cursor Left: -.1 kHZ        Right: +.1 kHZ"}}),
      place({{1, "  for Freq. Read"}, {19, "   Alt PgDn:  -1 Memo #  Alt PgUp:  +1 Memo #"}}),
      blank,
      blank,
      blank,
      "1 LSB   2 USB   3 A M   4 C W   5 RTTY  6 F M   7VFO A  8VFO B  9E N D  0M->VFO ",
  };
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), rows[r]) << "row " << r;
}

TEST_F(MainScreenTest, ColourGrid) {
  // Two hearts fill columns 1 and 2 of row 3, which leaves column 3 to show the colours of a
  // cleared cell.
  rig.ctx.session.pacingCount = 2;
  draw();
  // One representative cell for each region, with its expected fg/bg.
  struct Case {
    int row, col;
    const char* colours;
  } cases[] = {
      {1, 1, "4/1"},    {1, 19, "4/1"},   // title and its five blanks
      {1, 20, "14/1"},  {1, 39, "14/1"},  // the clock, in the working colours
      {1, 40, "7/0"},                     // the rest of the row as cleared
      {2, 1, "4/1"},    {2, 28, "4/1"},   {2, 29, "7/0"},
      {3, 1, "5/1"},    {3, 2, "5/1"},    {3, 3, "7/0"},    // hearts
      {3, 30, "15/1"},  {3, 49, "15/1"},  {3, 50, "7/0"},   // menu title
      {4, 11, "7/0"},   {4, 12, "5/1"},   {13, 60, "5/1"},  // menu lines
      {15, 1, "9/1"},   {15, 14, "9/1"},  {15, 15, "7/0"},  // lock reminder
      {15, 29, "14/1"}, {15, 57, "14/1"},                   // prompt and marker
      {17, 1, "5/1"},   {21, 19, "5/1"},  {21, 63, "5/1"},  // key help
      {23, 1, "7/0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colours(c.row, c.col), c.colours) << "row " << c.row << " col " << c.col;
  }
  // The main screen leaves the working colours in effect, with a blue border.
  EXPECT_EQ(rig.screen.fg(), kYellow);
  EXPECT_EQ(rig.screen.bg(), kBlue);
  EXPECT_EQ(rig.screen.border(), kBlue);
}

TEST_F(MainScreenTest, SoftKeyLineInReverseOfWhiteOnBlack) {
  // Switched off first, so the check after drawing proves that drawing itself turns the line on.
  rig.ctx.screen.showSoftKeys(false);
  draw();
  EXPECT_TRUE(rig.screen.softKeysShown());
  // Each key: digit in 7/0, six label columns in 0/7, one blank in 7/0.
  for (int k = 0; k < 10; ++k) {
    // Each key takes 8 columns: the first starts in column 1, the tenth, shown as 0, in column 73,
    // and its closing blank falls in column 80.
    const int c = 1 + 8 * k;
    EXPECT_EQ(rig.screen.at(25, c).ch, k == 9 ? '0' : '1' + k);
    EXPECT_EQ(colours(25, c), "7/0");
    // All six columns are reversed even where the label is shorter: " LSB " has five characters
    // and its sixth column is coloured too.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(colours(25, c + i), "0/7") << k << " " << i;
    EXPECT_EQ(colours(25, c + 7), "7/0");
  }
}

TEST(SoftKeyLabels, NineCellsOfTheModeTableAndMToVfo) {
  const std::array<std::string, 10> expected = {" LSB ", " USB ", " A M ", " C W ", " RTTY",
                                                " F M ", "VFO A", "VFO B", "E N D", "M->VFO"};
  EXPECT_EQ(softKeyLabels(), expected);
}

// The start column is 40 less half the length: 20 characters give 30, 22 give 29 and 14 give 33.
// The text around the name takes 14 characters, so that is the length left when the name is empty.
TEST_F(MainScreenTest, TitleCentredOnColumn40ByItsLength) {
  struct Case {
    uint8_t address;
    int length;
    int col;
  } cases[] = {
      {0x04, 20, 30},  // IC-735
      {0x10, 25, 28},  // IC-275A/E/H: 27.5 goes to 28
      {0x1C, 22, 29},  // two entries share 1C: the earlier, *IC-751A, is named
      {0x08, 22, 29},  // IC-R7000
      {0x77, 14, 33},  // an address no entry has: empty name
  };
  for (const Case& c : cases) {
    Rig r;
    r.ctx.radio.address = c.address;
    drawMainScreen(r.ctx);
    // The name comes from the catalog lookup here, so the loop proves position and length. The
    // literal text after the loop pins which of the two names of address 1C is shown.
    const std::string title = "[ MAIN MENU " + radioNameFor(c.address) + " ]";
    ASSERT_EQ(static_cast<int>(title.size()), c.length);
    EXPECT_EQ(r.screen.text(3, c.col, c.length), title);
    EXPECT_EQ(r.screen.at(3, c.col - 1).ch, ' ');
  }
  Rig r;
  r.ctx.radio.address = 0x1C;
  drawMainScreen(r.ctx);
  EXPECT_EQ(r.screen.text(3, 29, 22), "[ MAIN MENU *IC-751A ]");
}

TEST_F(MainScreenTest, HeartsForThePacingCount) {
  // The cell after the last heart is checked for each count, so one heart too many fails. With 0
  // that cell is column 1 itself.
  for (int count : {0, 1, 11}) {
    Rig r;
    r.ctx.session.pacingCount = count;
    drawMainScreen(r.ctx);
    EXPECT_EQ(r.screen.text(3, 1, count), std::string(count, kHeart));
    EXPECT_EQ(r.screen.at(3, count + 1).ch, ' ') << count;
  }
}

}  // namespace
}  // namespace quillon
