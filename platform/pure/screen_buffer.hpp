#pragma once
// The 25x80 text screen as the program sees it: cells of PC code-page bytes with a foreground and
// background colour from the 16-colour PC palette, a cursor, a border colour and the soft-key line
// of row 25. Drawing code writes here only; the renderer turns it into terminal output.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillon {

// PC palette numbers.
enum PcColour : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kWhite = 7,
  kGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kBrightWhite = 15
};

// PC code-page bytes the program draws with.
inline constexpr char kHeart = '\x03';
inline constexpr char kFullBlock = '\xDB';

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = kWhite;
  uint8_t bg = kBlack;
  bool operator==(const Cell&) const = default;
};
// Three bytes without padding: rows are compared and copied as bytes.
static_assert(sizeof(Cell) == 3);

class ScreenBuffer {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kSoftKeyCount = 10;

  ScreenBuffer();

  // Sets the colours for what is written next; every colour setting also sets the border, which
  // is blue unless given.
  void color(int fg, int bg, int border = kBlue);
  // Fills the screen (row 25 too while the soft-key line is hidden) with blanks in the current
  // colours and homes the cursor.
  void clear();
  // Rows and columns count from 1. Out-of-range positions are clamped to the screen.
  void locate(int row, int col);
  // Writes bytes at the cursor in the current colours, moving right and wrapping at column 80.
  // Every byte is a glyph of the PC code page: control characters are drawn, never obeyed.
  void print(std::string_view text);
  // locate, then print.
  void printAt(int row, int col, std::string_view text);
  // Moves to column 1 of the next row, scrolling the text area when the cursor is on its last row.
  void newline();
  void showCursor(bool visible) { cursorVisible_ = visible; }
  // Asks the renderer to draw the whole screen again, whatever it believes the terminal shows
  // (something else may have written over it).
  void requestRepaint() {
    ++repaints_;
    ++version_;
  }

  // Row 25 while shown: for each F-key its digit, its label (at most 6 characters) in reverse of
  // the current colours padded to 6 columns, then one blank.
  void setSoftKeyLabels(const std::array<std::string, kSoftKeyCount>& labels);
  void showSoftKeys(bool shown);

  int row() const { return row_; }
  int col() const { return col_; }
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  int border() const { return border_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool softKeysShown() const { return softKeysShown_; }
  const Cell& at(int row, int col) const { return cells_[row - 1][col - 1]; }

  // Whether the row holds the text from the column on (within the row), in the current colours.
  // Inline, so that for a text of known length (the time of reception, looked at for every
  // byte heard while monitoring is on) the compare is a few words.
  bool shows(int row, int col, std::string_view text) const {
    if (text.size() > static_cast<size_t>(kCols - col + 1)) return false;
    std::array<uint8_t, sizeof(Cell) * kCols> want;
    for (size_t i = 0; i < text.size(); ++i) {
      want[i * 3] = static_cast<uint8_t>(text[i]);
      want[i * 3 + 1] = fg_;
      want[i * 3 + 2] = bg_;
    }
    return std::memcmp(&cells_[row - 1][col - 1], want.data(), text.size() * sizeof(Cell)) == 0;
  }
  // Bytes of columns [col, col + len) of a row; for tests and the renderer's diagnostics.
  std::string text(int row, int col = 1, int len = kCols) const;
  // Incremented by every change, so the renderer can skip an unchanged screen.
  uint64_t version() const { return version_; }
  // Grows whenever cells of the row are written, whatever they are written with, so the
  // renderer can pass over the rows of this buffer that nothing has written since its last look
  // without reading their cells.
  uint64_t rowWritten(int row) const { return rowWritten_[row - 1]; }
  // Incremented by every requestRepaint().
  uint64_t repaints() const { return repaints_; }
  // How many times the whole screen was cleared: a screen drawn after a clear is still the one
  // shown while this has not moved.
  uint64_t clears() const { return clears_; }

 private:
  int lastTextRow() const { return softKeysShown_ ? kRows - 1 : kRows; }
  void scrollUp();
  void drawSoftKeys();
  // Stamps rows first to last as written by the operation now running.
  void written(int first, int last);

  std::array<std::array<Cell, kCols>, kRows> cells_{};
  std::array<std::string, kSoftKeyCount> labels_{};
  int row_ = 1, col_ = 1;
  bool wrapPending_ = false;
  uint8_t fg_ = kWhite, bg_ = kBlack, border_ = kBlack;
  bool cursorVisible_ = true;
  bool softKeysShown_ = false;
  uint64_t version_ = 0;
  uint64_t writes_ = 0;
  std::array<uint64_t, kRows> rowWritten_{};
  uint64_t repaints_ = 0;
  uint64_t clears_ = 0;
};

}  // namespace quillon
