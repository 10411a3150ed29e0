/*
 * Checks which texts are taken as a line speed and how long one byte lasts at a given speed. A
 * refused text yields an empty optional.
 */
#include "platform/serial/line_speed.hpp"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(LineSpeed, OnlyTheListedSpeedsInPlainDigits) {
  // "00001200" has the value of a listed speed and is still refused: the spelling counts, not just
  // the number.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"300", 300},
      {"1200", 1200},
      {"9600", 9600},
      {"115200", 115200},
      {"19200", 19200},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"600", std::nullopt},
      {"1200 ", std::nullopt},
      {" 1200", std::nullopt},
      {"+1200", std::nullopt},
      {"-1200", std::nullopt},
      {"1e3", std::nullopt},
      {"9600.0", std::nullopt},
      {"0x4B0", std::nullopt},
      {"00001200", std::nullopt},
      {"230400", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"fast", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(lineSpeedFromText(text), expected) << text;
}

TEST(LineSpeed, ByteTimeOfTenBits) {
  EXPECT_EQ(byteTimeNs(1200), 8'333'333);  // 8.3 ms, as the radios of the catalog were timed
  // 10 * 1'000'000'000 / 115200 is 86'805.55...; the fraction is dropped, not rounded up.
  EXPECT_EQ(byteTimeNs(115200), 86'805);
  EXPECT_EQ(byteTimeNs(300), 33'333'333);
}

}  // namespace
}  // namespace quillon
