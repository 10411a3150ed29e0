#pragma once
// Turns the screen buffer into the bytes a terminal needs to show it. The writer keeps what the
// terminal shows, its pen (colours and attributes) and its cursor, and sends only the
// difference: the cheapest cursor move to each changed cell, the pen change that cell needs and
// its glyph. The pen stays as the last cell left it between updates. Knows no descriptors: the
// display writes the bytes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pure/screen_buffer.hpp"
#include "platform/terminal/terminal_caps.hpp"

namespace quillon {

class TerminalWriter {
 public:
  // glyphs: what the terminal's charset writes for each PC byte; empty where it has no such
  // glyph (an ASCII stand-in goes out instead).
  TerminalWriter(TerminalCaps caps, const std::array<std::string, 256>& glyphs);

  // The bytes that bring a terminal of rows x cols (at least 80 x 25) from what it shows to the
  // screen.
  std::string update(const ScreenBuffer& screen, int rows, int cols);
  // The notice lines, centred on a cleared terminal of rows x cols, cursor hidden.
  std::string notice(const std::vector<std::string>& lines, int rows, int cols);
  // Pen back to the terminal's normal one and the cursor shown, for handing the terminal over.
  std::string release();
  // What the terminal shows is unknown (a resize, a return from the shell, a request for a full
  // repaint): the next update clears it and draws everything.
  void forget();

  const TerminalCaps& caps() const { return caps_; }

 private:
  // A pen as sent to the terminal: colours in the terminal's numbering, -1 its default.
  struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, rev = false;
    bool operator==(const Pen&) const = default;
  };
  // What one terminal cell shows: the code-page byte, or kUnknown.
  static constexpr uint16_t kUnknown = 0xFFFF;
  struct Look {
    uint16_t ch = kUnknown;
    Pen pen;
  };

  // The writer's view of one row's columns [from, to) and of the terminal, to try two ways of
  // drawing a row.
  struct Saved {
    std::array<Look, ScreenBuffer::kCols> row;
    int from, to;
    Pen pen;
    bool penKnown;
    int cy, cx;
    bool cursorKnown;
    size_t sgrEnd;
  };
  Saved save(int y, int from, int to) const;
  void restoreState(const Saved& s, int y);
  // Writes the changed cells of row y in columns [from, to) (those in pen `only` when given)
  // left to right; want holds those columns.
  void drawRow(std::string& out, int y, const std::array<Look, ScreenBuffer::kCols>& want,
               const Pen* only, int from, int to);
  // A run of one glyph written once and repeated (rep), or for blanks erased (ech) and
  // stepped over; empty when plain writing is as short.
  std::string repeatBytes(const Look& look, int run, int y, int x) const;
  // The pen of a palette pair, worked out once per pair when the writer is made.
  static Pen penFor(ColourMode colours, int fg, int bg);
  Pen penOf(int fg, int bg) const { return pens_[static_cast<size_t>((fg & 15) * 16 + (bg & 15))]; }
  bool looksSame(const Look& want, const Look& shown) const;
  void setPen(std::string& out, Pen want);
  void sgr(std::string& out, const std::string& seq);
  // A cursor move: up to three terminal strings in turn, each a template filled in or a plain
  // string repeated. Its length is known before its bytes are made, so the ways to a cell are
  // compared by length and only the one taken is written out.
  struct Move {
    struct Step {
      const TerminfoTemplate* templ = nullptr;
      const std::string* plain = nullptr;
      int a = 0, b = 0;  // the template's parameters, or how many times the plain string
    };
    std::array<Step, 3> steps{};
    int count = 0;
    size_t size = 0;

    static Move filled(const TerminfoTemplate& templ, int a, int b = 0);
    static Move repeated(const std::string& plain, int n);
    bool empty() const { return size == 0; }
    // This move, then the other.
    Move then(const Move& next) const;
    void takeIfShorter(const Move& other);
    void writeTo(std::string& out) const;
  };
  void moveTo(std::string& out, int y, int x, const Look* row);
  Move columnMove(int fromX, int x) const;
  void put(std::string& out, int y, int x, const Look& look);
  void repaintStart(std::string& out, const ScreenBuffer& screen);
  void borderArea(std::string& out, int border, int rows, int cols);

  TerminalCaps caps_;
  std::array<std::string, 256> glyphs_;
  std::string sgr0Short_;
  std::array<Pen, 256> pens_{};
  std::array<Look, ScreenBuffer::kRows * ScreenBuffer::kCols> shown_{};
  bool shownValid_ = false;
  // The buffer's cells as the last update drew them, to pass over unchanged rows at once.
  std::array<Cell, ScreenBuffer::kRows * ScreenBuffer::kCols> lastCells_{};
  bool lastValid_ = false;
  // Which buffer the last update drew, and each row's write stamp then: a row of the same
  // buffer with the same stamp has not been written since, and its cells are not even read.
  const ScreenBuffer* lastBuffer_ = nullptr;
  std::array<uint64_t, ScreenBuffer::kRows> lastRowWritten_{};
  int shownBorder_ = -1;
  int rows_ = 0, cols_ = 0;
  Pen pen_;
  bool penKnown_ = false;
  int cy_ = 0, cx_ = 0;
  bool cursorKnown_ = false;
  int visible_ = -1;
  // The wanted looks and the pens of the row being drawn: kept here, as filling two fresh rows
  // of defaults for every changed row cost more than drawing a field.
  std::array<Look, ScreenBuffer::kCols> rowWant_;
  std::array<Pen, ScreenBuffer::kCols> rowPens_;
  // Where the last SGR sequence of the bytes being built ends, so the next one can join it.
  size_t sgrEnd_ = std::string::npos;
};

}  // namespace quillon
