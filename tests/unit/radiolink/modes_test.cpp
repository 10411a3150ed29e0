/*
 * Turns a received mode report into the fixed text shown for the mode, and that text into a short
 * mode name. The first step goes by the length of the received text as well as its digits: a
 * report with one data byte gives twelve characters and one with two gives fourteen. The second
 * step compares whole texts, so the blanks produced by the first step have to be kept exactly.
 */
#include "radiolink/modes.hpp"

#include <gtest/gtest.h>

#include <random>

#include "unit/radiolink/radiolink_helpers.hpp"

namespace quillon {
namespace {

using test::bytes;
using test::receivedTextOf;

// The frame is in arrival order; the expected text includes its padding blanks.
struct ModeCase {
  std::vector<uint8_t> frame;
  const char* modeText;
};

// In a two-byte report the filter arrives last and so stands first in the text: mode 05 with
// filter 02 reads "0205041CE0FEFE" and gives "FM-N". Combinations without an entry give six
// dashes.
TEST(ModeText, OfEachModeReport) {
  const ModeCase cases[] = {
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x00, 0xFD}), " LSB "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0xFD}), " USB "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x02, 0xFD}), " A M "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x03, 0xFD}), " C W "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x04, 0xFD}), " RTTY"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x05, 0xFD}), " F M "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x06, 0xFD}), "VFO A"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x07, 0xFD}), "VFO B"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x08, 0xFD}), "------"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x99, 0xFD}), "------"},
      // Two data bytes (mode, then filter): the fourteen-character rule.
      {bytes({0xFE, 0xFE, 0xE0, 0x08, 0x04, 0x05, 0x00, 0xFD}), "SSB(R7000)"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x05, 0x02, 0xFD}), "FM-N"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x04, 0x02, 0xFD}), "RTTY-N"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x03, 0x02, 0xFD}), " C W-N"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0x01, 0xFD}), "------"},
      // A filter byte of 8 or more fails the first test before the length is looked at.
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x05, 0x10, 0xFD}), "------"},
      // A noise byte in front makes the text 16 long: decoded from the last data byte alone.
      {bytes({0x55, 0xFE, 0xFE, 0xE0, 0x08, 0x04, 0x05, 0x00, 0xFD}), " LSB "},
  };
  for (const auto& c : cases) {
    const std::string text = receivedTextOf(c.frame);
    EXPECT_EQ(decodeModeText(text), c.modeText) << text;
  }
}

// An empty text reads as mode 0, hence " LSB ". The bound of 10 is the length of "SSB(R7000)", the
// longest text in the table above.
TEST(ModeText, ShortDamagedAndRandomTextsGiveAShortText) {
  EXPECT_EQ(decodeModeText(""), " LSB ");
  EXPECT_EQ(decodeModeText("Z"), " LSB ");
  std::mt19937 rng(12345);
  for (int i = 0; i < 5000; ++i) {
    std::string text(rng() % 40, ' ');
    for (char& ch : text) ch = static_cast<char>(rng());
    EXPECT_LE(decodeModeText(text).size(), 10u);
  }
}

// Only the padded five-character texts have a name. A name put in again, such as "USB", gives two
// blanks, so the conversion must not be applied twice to the same value.
TEST(ModeName, OfEachModeText) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "LSB"},  // no mode report yet
      {" LSB ", "LSB"},  {" USB ", "USB"}, {" A M ", "AM"},      {" C W ", "CW"},
      {" RTTY", "RTTY"}, {" F M ", "FM"},  {"USB", "  "},        {"LSB", "  "},
      {"VFO A", "  "},   {"VFO B", "  "},  {"------", "  "},     {"FM-N", "  "},
      {"RTTY-N", "  "},  {" C W-N", "  "}, {"SSB(R7000)", "  "}, {"  ", "  "},
  };
  // The quotes in the failure message make leading and trailing blanks visible.
  for (auto [text, name] : cases) EXPECT_EQ(modeNameFor(text), name) << '"' << text << '"';
}

}  // namespace
}  // namespace quillon
