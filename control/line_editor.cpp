#include "control/line_editor.hpp"

#include <algorithm>

#include "core/prompt_row.hpp"
#include "platform/pure/keys.hpp"
#include "platform/pure/screen_buffer.hpp"

namespace quillon {

namespace {
constexpr uint8_t kFirstAccepted = ' ';
constexpr uint8_t kLastAccepted = 'z';
// Prompt rows are cleared with 79 blanks from column 1: the echo never wraps onto the next row.
constexpr int kLastEchoColumn = kPromptWidth;
}  // namespace

std::string lineEditor(Context& ctx, int row, int col, int width) {
  ScreenBuffer& screen = ctx.screen;
  row = std::clamp(row, 1, ScreenBuffer::kRows);
  col = std::clamp(col, 1, ScreenBuffer::kCols);
  const size_t maxLength =
      static_cast<size_t>(std::max(0, std::min(width - 1, kLastEchoColumn - col)));
  std::string text;
  for (;;) {
    const uint8_t key = ctx.waits.waitCharKey();
    if (key == kEnter || key == kEsc) {
      // An empty answer is the key itself, so callers can tell Enter from Esc.
      if (text.empty()) text = static_cast<char>(key);
      return text;
    }
    if (key == kBackspace) {
      if (!text.empty()) text.pop_back();
    } else if (key >= kFirstAccepted && key <= kLastAccepted && text.size() < maxLength) {
      text += static_cast<char>(key);
    }
    // Event handlers may have written elsewhere meanwhile, so the echo places itself anew.
    screen.showCursor(false);
    screen.locate(row, col);
    screen.print(text + " ");
    screen.locate(row, col + static_cast<int>(text.size()));
  }
}

}  // namespace quillon
