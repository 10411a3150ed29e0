/*
 * Accepts a speed only in its one plain spelling from the list.
 */
#include "platform/serial/line_speed.hpp"

#include <algorithm>

namespace quillon {

std::optional<int> lineSpeedFromText(std::string_view text) {
  // Six digits are enough for 115200 and keep value at or below 999999, so it cannot overflow.
  if (text.empty() || text.size() > 6 || text[0] == '0') return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (std::find(kLineSpeeds.begin(), kLineSpeeds.end(), value) == kLineSpeeds.end()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace quillon
