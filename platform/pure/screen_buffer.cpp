#include "platform/pure/screen_buffer.hpp"

#include <algorithm>

namespace quillon {

ScreenBuffer::ScreenBuffer() = default;

void ScreenBuffer::color(int fg, int bg, int border) {
  fg_ = static_cast<uint8_t>(fg & 15);
  bg_ = static_cast<uint8_t>(bg & 15);
  border_ = static_cast<uint8_t>(border & 15);
  ++version_;
}

void ScreenBuffer::clear() {
  written(1, kRows);
  for (int r = 1; r <= lastTextRow(); ++r) {
    for (auto& cell : cells_[r - 1]) cell = Cell{' ', fg_, bg_};
  }
  if (softKeysShown_) drawSoftKeys();
  row_ = col_ = 1;
  wrapPending_ = false;
  ++clears_;
  ++version_;
}

void ScreenBuffer::locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  wrapPending_ = false;
  ++version_;
}

void ScreenBuffer::printAt(int row, int col, std::string_view text) {
  locate(row, col);
  print(text);
}

void ScreenBuffer::print(std::string_view text) {
  while (!text.empty()) {
    if (wrapPending_) {
      wrapPending_ = false;
      newline();
    }
    // Row 25 belongs to the soft-key line while it is shown.
    if (softKeysShown_ && row_ == kRows) row_ = kRows - 1;
    // What fits on the rest of the row goes in at once: a status field is a few dozen
    // characters, printed for every frame received.
    const size_t n = std::min(text.size(), static_cast<size_t>(kCols - col_ + 1));
    // The colours in locals: a store to a cell could be one to them, as far as the compiler
    // knows, and they would be read again for every cell.
    const uint8_t fg = fg_, bg = bg_;
    Cell* cell = &cells_[row_ - 1][col_ - 1];
    for (size_t i = 0; i < n; ++i) cell[i] = Cell{static_cast<uint8_t>(text[i]), fg, bg};
    rowWritten_[row_ - 1] = ++writes_;
    text.remove_prefix(n);
    col_ += static_cast<int>(n);
    if (col_ > kCols) {
      // The last column was written: the cursor stays there until the next character.
      col_ = kCols;
      wrapPending_ = true;
    }
  }
  ++version_;
}

void ScreenBuffer::newline() {
  wrapPending_ = false;
  col_ = 1;
  if (row_ >= lastTextRow()) {
    scrollUp();
    row_ = lastTextRow();
  } else {
    ++row_;
  }
  ++version_;
}

void ScreenBuffer::scrollUp() {
  const int last = lastTextRow();
  written(1, last);
  for (int r = 1; r < last; ++r) cells_[r - 1] = cells_[r];
  for (auto& cell : cells_[last - 1]) cell = Cell{' ', fg_, bg_};
}

void ScreenBuffer::setSoftKeyLabels(const std::array<std::string, kSoftKeyCount>& labels) {
  labels_ = labels;
  if (softKeysShown_) drawSoftKeys();
}

void ScreenBuffer::showSoftKeys(bool shown) {
  softKeysShown_ = shown;
  written(kRows, kRows);
  if (shown) {
    drawSoftKeys();
  } else {
    for (auto& cell : cells_[kRows - 1]) cell = Cell{' ', fg_, bg_};
  }
  ++version_;
}

void ScreenBuffer::drawSoftKeys() {
  written(kRows, kRows);
  auto& line = cells_[kRows - 1];
  for (auto& cell : line) cell = Cell{' ', fg_, bg_};
  int col = 0;
  for (int k = 0; k < kSoftKeyCount && col < kCols; ++k) {
    line[col++] = Cell{static_cast<uint8_t>(k == 9 ? '0' : '1' + k), fg_, bg_};
    std::string label = labels_[k].substr(0, 6);
    label.resize(6, ' ');
    for (char c : label) {
      if (col < kCols) line[col++] = Cell{static_cast<uint8_t>(c), bg_, fg_};
    }
    if (col < kCols) line[col++] = Cell{' ', fg_, bg_};
  }
}

void ScreenBuffer::written(int first, int last) {
  const uint64_t stamp = ++writes_;
  for (int r = first; r <= last; ++r) rowWritten_[r - 1] = stamp;
}

std::string ScreenBuffer::text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c <= kCols; ++c) out += static_cast<char>(at(row, c).ch);
  return out;
}

}  // namespace quillon
