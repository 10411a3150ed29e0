#pragma once
// The speeds the radio bus may run at (QUILLON_BAUD), and what one byte takes at each.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

inline constexpr int kDefaultLineSpeed = 1200;
inline constexpr std::array<int, 9> kLineSpeeds = {300,   1200,  2400,  4800,  9600,
                                                   19200, 38400, 57600, 115200};

// One of kLineSpeeds written in decimal digits alone; none for anything else.
std::optional<int> lineSpeedFromText(std::string_view text);

// A byte on the line, 8N1: a start bit, eight data bits and a stop bit.
constexpr int64_t byteTimeNs(int lineSpeed) {
  return 10 * 1'000'000'000LL / lineSpeed;
}

}  // namespace quillon
