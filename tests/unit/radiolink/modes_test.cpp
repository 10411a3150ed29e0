#include "radiolink/modes.hpp"

#include <gtest/gtest.h>

#include <random>

#include "radiolink/frames.hpp"
#include "unit/radiolink/radiolink_helpers.hpp"

namespace quillon {
namespace {

using test::bytes;
using test::receivedTextOf;

struct ModeCase {
  std::vector<uint8_t> frame;
  const char* modeText;
  uint8_t address = 0x1C;
};

// The mode text of a mode frame as reception decodes it: the pair rule only for a text that is
// one whole seven-byte frame.
std::string modeTextOf(const std::vector<uint8_t>& frame, uint8_t address) {
  const std::string text = receivedTextOf(frame);
  const auto whole = civ::wholeFrame(text, civ::buildReplySignatures(address), address);
  EXPECT_TRUE(whole) << text;
  return decodeModeText(text, whole && whole->dataBytes == 2 && whole->chars == text.size());
}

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
      {bytes({0xFE, 0xFE, 0xE0, 0x08, 0x04, 0x05, 0x00, 0xFD}), "SSB(R7000)", 0x08},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x05, 0x02, 0xFD}), "FM-N"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x04, 0x02, 0xFD}), "RTTY-N"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x03, 0x02, 0xFD}), " C W-N"},
      // Any other mode with a filter byte reads as the mode alone.
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0x01, 0xFD}), " USB "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x00, 0x02, 0xFD}), " LSB "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x02, 0x01, 0xFD}), " A M "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x03, 0x03, 0xFD}), " C W "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x04, 0x01, 0xFD}), " RTTY"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x05, 0x01, 0xFD}), " F M "},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x07, 0x01, 0xFD}), "VFO B"},
      {bytes({0xFE, 0xFE, 0x00, 0x1C, 0x01, 0x01, 0x02, 0xFD}), " USB "},  // transceive
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x08, 0x01, 0xFD}), "------"},
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x12, 0x01, 0xFD}), "------"},
      // A filter byte of 8 or more fails the first test before the length is looked at.
      {bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x05, 0x10, 0xFD}), "------"},
      // A noise byte in front makes the text 16 long: decoded from the last data byte alone.
      {bytes({0x55, 0xFE, 0xFE, 0xE0, 0x08, 0x04, 0x05, 0x00, 0xFD}), " LSB ", 0x08},
      // One stray byte before a one-byte report makes fourteen characters too; the report still
      // gives its own mode, never its command byte.
      {bytes({0x55, 0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0xFD}), " USB "},
      {bytes({0x00, 0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x03, 0xFD}), " C W "},
      {bytes({0x05, 0xFE, 0xFE, 0x00, 0x1C, 0x01, 0x03, 0xFD}), " C W "},
      {bytes({0x02, 0xFE, 0xFE, 0x00, 0x1C, 0x01, 0x00, 0xFD}), " LSB "},
      {bytes({0xFE, 0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x05, 0xFD}), " F M "},
      {bytes({0x55, 0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x09, 0xFD}), "------"},
  };
  for (const auto& c : cases) EXPECT_EQ(modeTextOf(c.frame, c.address), c.modeText);
}

// A mode beyond the six shows the label of the model that has it, with or without a filter byte;
// the catalog's radios read every report as before.
TEST(ModeText, OfTheModesANewerRadioHasBeyondTheSix) {
  const struct {
    uint8_t address;
    std::vector<uint8_t> data;
    const char* modeText;
  } cases[] = {
      {0x94, {0x07, 0x01}, " CW-R"}, {0x94, {0x08, 0x03}, "RTTY-R"},
      {0x94, {0x01, 0x01}, " USB "}, {0x94, {0x03, 0x02}, " C W-N"},
      {0x94, {0x07}, " CW-R"},       {0x98, {0x12, 0x01}, " PSK "},
      {0x98, {0x13, 0x02}, "PSK-R"}, {0xA4, {0x17, 0x01}, " D V "},
      {0xA4, {0x06, 0x01}, " WFM "}, {0x96, {0x06, 0x02}, " WFM "},
      {0xA2, {0x17, 0x01}, " D V "}, {0xA2, {0x12, 0x01}, "------"},
      {0x1C, {0x07, 0x01}, "VFO B"}, {0x1C, {0x12, 0x01}, "------"},
      {0x1C, {0x17}, "------"},      {0x08, {0x05, 0x00}, "SSB(R7000)"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> frame = {0xFE, 0xFE, 0xE0, c.address, 0x04};
    frame.insert(frame.end(), c.data.begin(), c.data.end());
    frame.push_back(0xFD);
    const std::string text = receivedTextOf(frame);
    const std::string shown = decodeModeText(text, c.data.size() == 2, modelFor(c.address));
    EXPECT_EQ(shown, c.modeText) << text;
    EXPECT_LE(shown.size(), c.address == 0x08 ? 10u : 6u);
  }
}

TEST(ModeText, ShortDamagedAndRandomTextsGiveAShortText) {
  EXPECT_EQ(decodeModeText("", false), " LSB ");
  EXPECT_EQ(decodeModeText("Z", false), " LSB ");
  std::mt19937 rng(12345);
  for (int i = 0; i < 5000; ++i) {
    std::string text(rng() % 40, ' ');
    for (char& ch : text) ch = static_cast<char>(rng());
    EXPECT_LE(decodeModeText(text, i % 2 == 0).size(), 10u);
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
