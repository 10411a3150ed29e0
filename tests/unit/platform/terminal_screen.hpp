#pragma once
// What an 80x25 xterm would show of the bytes a program writes, through libvterm: text as code
// points, colours as PC palette numbers, and a history of every row text shown, so that a text
// that was on screen only briefly can still be asserted afterwards.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  char32_t ch = U' ';
  int fg = 7;  // PC palette 0 to 15; -1 for a colour outside it
  int bg = 0;
  bool operator==(const Cell&) const = default;
};
using Row = std::vector<Cell>;

// One row as it was shown at some moment; seq orders the entries.
struct RowShown {
  size_t seq;
  int row;  // 1-based
  Row cells;
};

// Where and how a text was seen: its history entry and the colours of its first cell.
struct Seen {
  size_t seq;
  int fg;
  int bg;
};

std::string utf8(std::u32string_view text);
std::u32string codePoints(std::string_view utf8Text);

class TerminalScreen {
 public:
  // reply receives what the terminal answers to the program (status reports and the like).
  explicit TerminalScreen(std::function<void(std::string_view)> reply);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void feed(std::string_view bytes);

  // Rows and columns from 1.
  Cell cell(int row, int col) const;
  std::string text(int row, int col, int len) const;
  std::u32string codePointsAt(int row, int col, int len) const;
  std::string rowText(int row) const;
  std::string dump() const;  // all rows, for failure messages
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  bool cursorVisible() const { return cursorVisible_; }
  // The program has switched to the alternate screen and not back.
  bool altScreen() const { return altScreen_; }
  int beeps() const { return beeps_; }
  // How many times the program set the window or icon title.
  int titleSets() const { return titleSets_; }
  // The pen holds no attribute and the default colours, as after SGR 0.
  bool penIsDefault() const;
  // Every byte the program wrote, in order.
  const std::string& bytesFed() const { return fed_; }

  // The history. Entries are appended as rows change; seq of the next entry is historySize().
  size_t historySize() const { return history_.size(); }
  const std::vector<RowShown>& history() const { return history_; }
  // First entry from `from` on that shows text at (row, col); the current screen is the last
  // entry of each row, so a text on screen now is always found.
  std::optional<Seen> findSince(size_t from, int row, int col, std::u32string_view text) const;
  std::optional<Seen> findAnywhereSince(size_t from, std::u32string_view text) const;

 private:
  friend struct VtermCallbacks;
  Row readRow(int row) const;
  void recordDirtyRows();

  std::function<void(std::string_view)> reply_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::vector<bool> dirty_;
  std::vector<Row> lastShown_;
  std::vector<RowShown> history_;
  int cursorRow_ = 1;
  int cursorCol_ = 1;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int beeps_ = 0;
  int titleSets_ = 0;
  std::string fed_;
};

}  // namespace e2e
