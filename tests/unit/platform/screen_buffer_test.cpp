#include "platform/pure/screen_buffer.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(s.text(23, 1, 6), "bottom");
  EXPECT_EQ(s.text(1, 1, 3), "   ");
  EXPECT_EQ(s.text(25, 1, 1), "1");
}

}  // namespace
}  // namespace quillon
