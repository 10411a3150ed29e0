#pragma once
// The prompt rows near the foot of the screens. A prompt and its answer stay within column 79 and
// a row is wiped with 79 blanks from column 1, so nothing ever wraps onto the row below.

#include <string>

#include "platform/pure/screen_buffer.hpp"

namespace quillon {

inline constexpr int kPromptWidth = 79;

inline void blankPromptRow(ScreenBuffer& screen, int row) {
  screen.printAt(row, 1, std::string(kPromptWidth, ' '));
}

}  // namespace quillon
