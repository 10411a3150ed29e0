#include "platform/pure/screen_buffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

std::array<std::string, 10> labels() {
  return {" LSB ", " USB ", " A M ", " C W ", " RTTY",
          " F M ", "VFO A", "VFO B", "E N D", "M->VFO"};
}

TEST(ScreenBuffer, PrintsInTheCurrentColoursAndWrapsAtColumn80) {
  ScreenBuffer s;
  s.color(kYellow, kBlue);
  s.clear();
  // Columns 78, 79 and 80 take a, b and c; d goes on to column 1 of row 4.
  s.locate(3, 78);
  s.print("abcd");
  EXPECT_EQ(s.text(3, 78, 3), "abc");
  EXPECT_EQ(s.text(4, 1, 1), "d");
  EXPECT_EQ(s.at(4, 1), (Cell{'d', kYellow, kBlue}));
  EXPECT_EQ(s.border(), kBlue);
}

TEST(ScreenBuffer, WritingTheLastColumnDoesNotScrollUntilMoreFollows) {
  ScreenBuffer s;
  s.clear();
  s.locate(24, 1);
  s.print(std::string(80, 'x'));
  EXPECT_EQ(s.text(24), std::string(80, 'x'));
  EXPECT_EQ(s.row(), 24);
}

TEST(ScreenBuffer, ControlCharactersAreStoredAsGlyphsNotObeyed) {
  ScreenBuffer s;
  s.clear();
  s.locate(2, 1);
  s.print("a\r\n\x1b[2Jb");
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.text(2, 1, 8), "a\r\n\x1b[2Jb");
}

TEST(ScreenBuffer, SoftKeyLineShowsDigitsAndReversedLabels) {
  ScreenBuffer s;
  s.setSoftKeyLabels(labels());
  s.color(kWhite, kBlack);
  s.clear();
  s.showSoftKeys(true);
  // Ten fields of eight cells fill the 80 columns: one digit, six label cells and a gap.
  EXPECT_EQ(s.text(25),
            "1 LSB   2 USB   3 A M   4 C W   5 RTTY  6 F M   7VFO A  8VFO B  9E N D  0M->VFO ");
  EXPECT_EQ(s.at(25, 1), (Cell{'1', kWhite, kBlack}));
  EXPECT_EQ(s.at(25, 3), (Cell{'L', kBlack, kWhite}));  // label in reverse
  EXPECT_EQ(s.at(25, 7), (Cell{' ', kBlack, kWhite}));  // padded to 6 in reverse
  EXPECT_EQ(s.at(25, 8), (Cell{' ', kWhite, kBlack}));  // the gap is not reversed

  s.locate(25, 1);
  s.print("x");  // row 25 belongs to the soft keys while they are shown
  EXPECT_EQ(s.text(25, 1, 1), "1");
}

TEST(ScreenBuffer, NewlineOnTheLastTextRowScrollsAboveTheSoftKeys) {
  ScreenBuffer s;
  s.setSoftKeyLabels(labels());
  s.clear();
  s.showSoftKeys(true);
  s.locate(1, 1);
  s.print("top");
  s.locate(24, 1);
  s.print("bottom");
  s.newline();
  // The text rows moved up by one, so row 24's text is in row 23 and row 1's is gone.
  EXPECT_EQ(s.text(23, 1, 6), "bottom");
  EXPECT_EQ(s.text(1, 1, 3), "   ");
  EXPECT_EQ(s.text(25, 1, 1), "1");
}

// A text printed at once lands as it does printed a character at a time: across the end of a
// row, the last text row's scroll, the soft-key line's row, with each row it touched marked as
// written.
TEST(ScreenBuffer, PrintingATextAtOnceIsPrintingItACharacterAtATime) {
  struct Case {
    int row, col;
    size_t length;
    bool softKeys;
  };
  const Case cases[] = {{1, 1, 0, false},   {3, 10, 8, false},   {3, 79, 2, false},
                        {3, 80, 1, false},  {3, 80, 2, false},   {3, 1, 80, false},
                        {3, 1, 81, false},  {3, 41, 200, false}, {25, 75, 12, false},
                        {24, 70, 30, true}, {25, 5, 90, true},   {24, 1, 80, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << c.length);
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('!' + i % 90);
    ScreenBuffer whole, single;
    for (ScreenBuffer* s : {&whole, &single}) {
      s->setSoftKeyLabels(labels());
      s->color(kYellow, kBlue);
      s->clear();
      s->showSoftKeys(c.softKeys);
      s->locate(c.row, c.col);
      s->color(kBlack, kWhite);
    }
    std::array<uint64_t, ScreenBuffer::kRows> before{};
    for (int r = 1; r <= ScreenBuffer::kRows; ++r) before[r - 1] = whole.rowWritten(r);
    whole.print(text);
    for (char ch : text) single.print(std::string_view(&ch, 1));
    for (int r = 1; r <= ScreenBuffer::kRows; ++r) {
      for (int col = 1; col <= ScreenBuffer::kCols; ++col)
        ASSERT_EQ(whole.at(r, col), single.at(r, col)) << r << "," << col;
      EXPECT_EQ(whole.rowWritten(r) != before[r - 1], single.rowWritten(r) != before[r - 1]) << r;
    }
    EXPECT_EQ(whole.row(), single.row());
    EXPECT_EQ(whole.col(), single.col());
    // Where the next character goes shows whether a wrap is still to come.
    whole.print("#");
    single.print("#");
    EXPECT_EQ(whole.row(), single.row());
    EXPECT_EQ(whole.col(), single.col());
  }
}

TEST(ScreenBuffer, ShowsIsTheTextInTheCurrentColours) {
  ScreenBuffer s;
  s.color(kYellow, kBlue);
  s.clear();
  s.printAt(3, 76, "12:34");
  EXPECT_TRUE(s.shows(3, 76, "12:34"));
  EXPECT_TRUE(s.shows(3, 77, "2:3"));
  EXPECT_TRUE(s.shows(3, 76, ""));
  EXPECT_FALSE(s.shows(3, 76, "12:35"));
  EXPECT_FALSE(s.shows(3, 76, "12:34 "));  // past the row's end
  s.color(kYellow, kRed);
  EXPECT_FALSE(s.shows(3, 76, "12:34"));  // another background
  s.color(kWhite, kBlue);
  EXPECT_FALSE(s.shows(3, 76, "12:34"));  // another foreground
}

}  // namespace
}  // namespace quillon
