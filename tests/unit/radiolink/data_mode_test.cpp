#include "radiolink/data_mode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "radiolink/frames.hpp"

namespace quillon {
namespace {

// The radio's answer to a data-mode read, as reception holds it: with or without the filter byte,
// data modes D1 to D3 (the IC-7610 has three), and only from the radio asked.
TEST(DataModeReport, IsReadFromTheRadiosReplyAlone) {
  struct Case {
    std::vector<uint8_t> frame;  // without FD, as reception hands it on
    std::optional<bool> report;
  };
  const Case cases[] = {
      {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x06, 0x01, 0x01}, true},
      {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x06, 0x00, 0x00}, false},
      {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x06, 0x00}, false},
      {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x06, 0x03, 0x02}, true},
      {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x06, 0x04, 0x01}, std::nullopt},        // no such data mode
      {{0xFE, 0xFE, 0xE0, 0x98, 0x1A, 0x06, 0x01, 0x01}, std::nullopt},        // another radio
      {{0xFE, 0xFE, 0x94, 0xE0, 0x1A, 0x06}, std::nullopt},                    // our read's echo
      {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x05, 0x01, 0x01}, std::nullopt},        // another setting
      {{0x12, 0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x06, 0x01, 0x01}, std::nullopt},  // noise first
      {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x06}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = civ::receivedTextOf(c.frame);
    EXPECT_EQ(decodeDataModeReport(text, 0x94), c.report) << text;
  }
}

}  // namespace
}  // namespace quillon
