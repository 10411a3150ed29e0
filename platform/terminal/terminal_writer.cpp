#include "platform/terminal/terminal_writer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/pure/cp437.hpp"

namespace quillon {

namespace {

constexpr int kRows = ScreenBuffer::kRows;
constexpr int kCols = ScreenBuffer::kCols;

// PC palette number to ANSI colour number: the PC counts blue as 1 and red as 4, ANSI the other
// way round.
constexpr std::array<int, 16> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// A whole SGR sequence, ESC [ parameters m, that can be joined with its neighbour.
bool plainSgr(const std::string& s) {
  if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return false;
  return std::all_of(s.begin() + 2, s.end() - 1,
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// The first and the last cell in which two rows differ (they do somewhere). A changed field is
// most often far from the row's ends, and this runs for every row written: the bytes are
// compared eight at a time.
constexpr size_t kRowBytes = sizeof(Cell) * kCols;

uint64_t word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

int firstDifferentCell(const Cell* last, const Cell* now) {
  const auto* a = reinterpret_cast<const uint8_t*>(last);
  const auto* b = reinterpret_cast<const uint8_t*>(now);
  size_t i = 0;
  while (i + 8 <= kRowBytes && word(a + i) == word(b + i)) i += 8;
  while (i + 1 < kRowBytes && a[i] == b[i]) ++i;
  return static_cast<int>(i / sizeof(Cell));
}

int lastDifferentCell(const Cell* last, const Cell* now) {
  const auto* a = reinterpret_cast<const uint8_t*>(last);
  const auto* b = reinterpret_cast<const uint8_t*>(now);
  size_t end = kRowBytes;
  while (end >= 8 && word(a + end - 8) == word(b + end - 8)) end -= 8;
  while (end > 1 && a[end - 1] == b[end - 1]) --end;
  return static_cast<int>((end - 1) / sizeof(Cell));
}

}  // namespace

TerminalWriter::Move TerminalWriter::Move::filled(const TerminfoTemplate& templ, int a, int b) {
  Move m;
  m.steps[0] = Step{&templ, nullptr, a, b};
  m.count = 1;
  m.size = templ.size(a, b);
  return m;
}

TerminalWriter::Move TerminalWriter::Move::repeated(const std::string& plain, int n) {
  Move m;
  m.steps[0] = Step{nullptr, &plain, n, 0};
  m.count = 1;
  m.size = plain.size() * static_cast<size_t>(n);
  return m;
}

TerminalWriter::Move TerminalWriter::Move::then(const Move& next) const {
  Move m = *this;
  for (int i = 0; i < next.count; ++i)
    m.steps[static_cast<size_t>(m.count++)] = next.steps[static_cast<size_t>(i)];
  m.size += next.size;
  return m;
}

void TerminalWriter::Move::takeIfShorter(const Move& other) {
  if (other.size < size) *this = other;
}

void TerminalWriter::Move::writeTo(std::string& out) const {
  for (int i = 0; i < count; ++i) {
    const Step& step = steps[static_cast<size_t>(i)];
    if (step.templ != nullptr) {
      step.templ->appendTo(out, step.a, step.b);
    } else {
      for (int k = 0; k < step.a; ++k) out += *step.plain;
    }
  }
}

TerminalWriter::TerminalWriter(TerminalCaps caps, const std::array<std::string, 256>& glyphs)
    : caps_(std::move(caps)), glyphs_(glyphs) {
  for (size_t b = 0; b < glyphs_.size(); ++b) {
    if (glyphs_[b].empty()) glyphs_[b] = std::string(1, glyphAscii(static_cast<uint8_t>(b)));
  }
  // The full sgr0 also resets the character sets, which nothing here changes: once it has gone
  // out, its SGR part alone is enough.
  const size_t csi = caps_.sgr0.find("\x1b[");
  if (csi != std::string::npos) {
    const size_t m = caps_.sgr0.find('m', csi);
    if (m != std::string::npos) sgr0Short_ = caps_.sgr0.substr(csi, m - csi + 1);
  }
  if (!plainSgr(sgr0Short_)) sgr0Short_ = caps_.sgr0;
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg)
      pens_[static_cast<size_t>(fg * 16 + bg)] = penFor(caps_.colours, fg, bg);
  }
}

void TerminalWriter::forget() {
  shownValid_ = false;
  lastValid_ = false;
  shownBorder_ = -1;
  cursorKnown_ = false;
  penKnown_ = false;
  visible_ = -1;
}

TerminalWriter::Pen TerminalWriter::penFor(ColourMode colours, int fg, int bg) {
  Pen p;
  switch (colours) {
    case ColourMode::kSixteen:
    case ColourMode::kAixterm8:
      p.fg = kAnsiOf[static_cast<size_t>(fg)];
      p.bg = kAnsiOf[static_cast<size_t>(bg)];
      break;
    case ColourMode::kBold8:
      p.fg = kAnsiOf[static_cast<size_t>(fg)] & 7;
      p.bg = kAnsiOf[static_cast<size_t>(bg)] & 7;
      p.bold = fg >= 8;
      // Where bold is not drawn brighter, light blue on blue would vanish: a text never takes
      // the colour of its background.
      if (p.fg == p.bg && fg != bg) p.fg = p.bg == 7 ? 0 : 7;
      break;
    case ColourMode::kNone:
      // Light backgrounds (the reversed fields) in reverse, bright text in bold.
      p.rev = bg == kWhite || bg == kBrightWhite || (bg != kBlack && fg == kBlack);
      p.bold = fg >= 8;
      break;
  }
  return p;
}

bool TerminalWriter::looksSame(const Look& want, const Look& shown) const {
  // A blank's foreground is never seen, but a terminal keeps it (and reports it to whoever
  // reads the cells back), so it counts like any other.
  return shown.ch != kUnknown && want.ch == shown.ch && want.pen == shown.pen;
}

void TerminalWriter::sgr(std::string& out, const std::string& seq) {
  if (seq.empty()) return;
  if (!plainSgr(seq)) {
    out += seq;
    sgrEnd_ = std::string::npos;
    return;
  }
  if (sgrEnd_ == out.size()) {
    // ESC [ a m then ESC [ b m is ESC [ a ; b m; an empty list means 0.
    out.pop_back();
    if (out.back() == '[') out += '0';
    out += ';';
    if (seq.size() == 3) {
      out += '0';
    } else {
      out.append(seq, 2, seq.size() - 3);
    }
    out += 'm';
  } else {
    out += seq;
  }
  sgrEnd_ = out.size();
}

void TerminalWriter::setPen(std::string& out, Pen want) {
  if (penKnown_ && want == pen_) return;
  Pen from = pen_;
  if (!penKnown_ || (from.bold && !want.bold) || (from.rev && !want.rev) ||
      (want.fg < 0 && from.fg >= 0) || (want.bg < 0 && from.bg >= 0)) {
    sgr(out, penKnown_ ? sgr0Short_ : caps_.sgr0);
    from = Pen{};
  }
  if (want.bold && !from.bold) sgr(out, caps_.bold);
  if (want.rev && !from.rev) sgr(out, caps_.rev);
  if (want.fg >= 0 && want.fg != from.fg) sgr(out, caps_.foreground(want.fg));
  if (want.bg >= 0 && want.bg != from.bg) sgr(out, caps_.background(want.bg));
  pen_ = want;
  penKnown_ = true;
}

TerminalWriter::Move TerminalWriter::columnMove(int fromX, int x) const {
  if (x == fromX) return {};
  Move best = Move::filled(caps_.hpa, x);
  if (x > fromX) {
    const int n = x - fromX;
    if (!caps_.cuf.empty()) best.takeIfShorter(Move::filled(caps_.cuf, n));
    if (!caps_.cuf1.empty() && n <= 8) best.takeIfShorter(Move::repeated(caps_.cuf1, n));
  } else {
    const int n = fromX - x;
    if (!caps_.cub.empty()) best.takeIfShorter(Move::filled(caps_.cub, n));
    if (!caps_.cub1.empty() && n <= 8) best.takeIfShorter(Move::repeated(caps_.cub1, n));
  }
  if (!caps_.cr.empty() && x < fromX) {
    Move viaStart = Move::repeated(caps_.cr, 1);
    if (x > 0) {
      Move rest = caps_.cuf.empty() ? Move{} : Move::filled(caps_.cuf, x);
      if (!caps_.cuf1.empty() && x <= 8) {
        const Move steps = Move::repeated(caps_.cuf1, x);
        if (rest.empty() || steps.size < rest.size) rest = steps;
      }
      viaStart = rest.empty() ? Move{} : viaStart.then(rest);
    }
    if (!viaStart.empty()) best.takeIfShorter(viaStart);
  }
  // An empty best (no hpa and nothing else fits) makes the caller fall back to cup.
  return best;
}

void TerminalWriter::moveTo(std::string& out, int y, int x, const Look* row) {
  if (cursorKnown_ && cy_ == y && cx_ == x) return;
  Move best = Move::filled(caps_.cup, y, x);
  bool writeAgain = false;
  if (cursorKnown_) {
    if (cy_ == y) {
      const Move col = columnMove(cx_, x);
      if (!col.empty()) best.takeIfShorter(col);
      if (x > cx_ && row != nullptr && penKnown_) {
        // Writing the cells in between again, when they already show what they should in the
        // pen as it is, can be cheaper than any move.
        size_t again = 0;
        bool fits = true;
        for (int i = cx_; i < x && fits; ++i) {
          const Look& l = row[i];
          fits = l.ch != kUnknown && l.pen == pen_;
          if (fits) again += glyphs_[l.ch].size();
        }
        writeAgain = fits && again < best.size;
      }
    } else {
      const int dy = y - cy_;
      Move vertical;
      if (dy > 0 && !caps_.cud1.empty() && dy <= 4) vertical = Move::repeated(caps_.cud1, dy);
      if (dy < 0 && !caps_.cuu1.empty() && -dy <= 4) vertical = Move::repeated(caps_.cuu1, -dy);
      if (!caps_.vpa.empty()) {
        const Move v = Move::filled(caps_.vpa, y);
        if (vertical.empty() || v.size < vertical.size) vertical = v;
      }
      if (!vertical.empty()) {
        const Move col = columnMove(cx_, x);
        if (x == cx_ || !col.empty()) best.takeIfShorter(vertical.then(col));
      }
    }
  }
  if (writeAgain) {
    for (int i = cx_; i < x; ++i) out += glyphs_[row[i].ch];
  } else {
    best.writeTo(out);
  }
  sgrEnd_ = std::string::npos;
  cy_ = y;
  cx_ = x;
  cursorKnown_ = true;
}

void TerminalWriter::put(std::string& out, int y, int x, const Look& look) {
  // With automatic margins but no late wrap, the last cell would scroll the terminal.
  if (y == rows_ - 1 && x == cols_ - 1 && caps_.autoMargin && !caps_.lateWrap) return;
  out += glyphs_[look.ch];
  sgrEnd_ = std::string::npos;
  ++cx_;
  // Past the last column the cursor waits to wrap, and terminals disagree about where it is.
  if (cx_ >= cols_) cursorKnown_ = false;
}

void TerminalWriter::repaintStart(std::string& out, const ScreenBuffer& screen) {
  // Clear in the colours most blanks have, so that only the rest needs writing.
  std::array<int, 256> count{};
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      if (cell.ch == ' ') ++count[static_cast<size_t>((cell.fg & 15) * 16 + (cell.bg & 15))];
    }
  }
  const int common = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  const Pen pen = penOf(common / 16, common % 16);
  Look cleared{' ', pen};
  if (caps_.clear.empty()) {
    cleared.ch = kUnknown;
  } else {
    setPen(out, pen);
    out += caps_.clear;
    sgrEnd_ = std::string::npos;
    cy_ = cx_ = 0;
    cursorKnown_ = true;
    // Without bce the cleared cells take the terminal's default colours.
    if (!caps_.backColourErase) cleared.pen = Pen{};
  }
  shown_.fill(cleared);
  const Pen borderPen = penOf(kWhite, screen.border());
  shownBorder_ =
      cleared.ch != kUnknown && cleared.pen.bg == borderPen.bg && cleared.pen.rev == borderPen.rev
          ? screen.border()
          : -1;
  shownValid_ = true;
}

void TerminalWriter::borderArea(std::string& out, int border, int rows, int cols) {
  if (rows <= kRows && cols <= kCols) {
    shownBorder_ = border;
    return;
  }
  const Pen pen = penOf(border == kBlack ? kWhite : kBlack, border);
  const bool erase = caps_.backColourErase && !caps_.el.empty();
  for (int y = 0; y < rows; ++y) {
    const int from = y < kRows ? kCols : 0;
    if (from >= cols) continue;
    moveTo(out, y, from, nullptr);
    setPen(out, pen);
    if (erase) {
      out += caps_.el;
      sgrEnd_ = std::string::npos;
    } else {
      for (int x = from; x < cols; ++x) put(out, y, x, Look{' ', pen});
    }
  }
  shownBorder_ = border;
}

TerminalWriter::Saved TerminalWriter::save(int y, int from, int to) const {
  Saved s;
  s.from = from;
  s.to = to;
  std::copy(shown_.begin() + y * kCols + from, shown_.begin() + y * kCols + to,
            s.row.begin() + from);
  s.pen = pen_;
  s.penKnown = penKnown_;
  s.cy = cy_;
  s.cx = cx_;
  s.cursorKnown = cursorKnown_;
  s.sgrEnd = sgrEnd_;
  return s;
}

void TerminalWriter::restoreState(const Saved& s, int y) {
  std::copy(s.row.begin() + s.from, s.row.begin() + s.to, shown_.begin() + y * kCols + s.from);
  pen_ = s.pen;
  penKnown_ = s.penKnown;
  cy_ = s.cy;
  cx_ = s.cx;
  cursorKnown_ = s.cursorKnown;
  sgrEnd_ = s.sgrEnd;
}

void TerminalWriter::drawRow(std::string& out, int y, const std::array<Look, kCols>& want,
                             const Pen* only, int from, int to) {
  Look* row = &shown_[static_cast<size_t>(y * kCols)];
  for (int x = from; x < to; ++x) {
    const Look& w = want[static_cast<size_t>(x)];
    if ((only != nullptr && !(w.pen == *only)) || looksSame(w, row[x])) continue;
    // A run of one character in one pen, all of it to be written.
    int run = 1;
    while (x + run < to && !looksSame(want[static_cast<size_t>(x + run)], row[x + run]) &&
           want[static_cast<size_t>(x + run)].ch == w.ch &&
           want[static_cast<size_t>(x + run)].pen == w.pen) {
      ++run;
    }
    moveTo(out, y, x, row);
    setPen(out, w.pen);
    const std::string repeated = repeatBytes(w, run, y, x);
    if (!repeated.empty()) {
      out += repeated;
      sgrEnd_ = std::string::npos;
      for (int i = 0; i < run; ++i) row[x + i] = w;
      cx_ += run;
      if (cx_ >= cols_) cursorKnown_ = false;
      x += run - 1;
      continue;
    }
    put(out, y, x, w);
    row[x] = w;
  }
}

std::string TerminalWriter::repeatBytes(const Look& look, int run, int y, int x) const {
  const std::string& glyph = glyphs_[look.ch];
  const size_t plain = glyph.size() * static_cast<size_t>(run);
  // Never up to the last column: where the cursor would stand then is not certain.
  if (run < 4 || x + run >= cols_ || (y == rows_ - 1 && x + run >= cols_ - 1)) return {};
  std::string best;
  if (!caps_.rep.empty() && glyph.size() == 1) best = caps_.repeat(glyph[0], run);
  if (look.ch == ' ' && !caps_.ech.empty() && caps_.backColourErase && !caps_.cuf.empty()) {
    // Erased in the pen's colours, then stepped over.
    std::string erase = caps_.erase(run) + caps_.right(run);
    if (best.empty() || erase.size() < best.size()) best = std::move(erase);
  }
  return !best.empty() && best.size() < plain ? best : std::string();
}

std::string TerminalWriter::update(const ScreenBuffer& screen, int rows, int cols) {
  std::string out;
  sgrEnd_ = std::string::npos;
  if (rows != rows_ || cols != cols_) shownValid_ = false;
  rows_ = rows;
  cols_ = cols;
  const bool showCursor = screen.cursorVisible();
  if (!showCursor && visible_ != 0 && !caps_.civis.empty()) {
    out += caps_.civis;
    visible_ = 0;
  }
  if (!shownValid_) {
    repaintStart(out, screen);
    lastValid_ = false;
  }

  const bool sameBuffer = lastValid_ && lastBuffer_ == &screen;
  lastBuffer_ = &screen;
  for (int y = 0; y < kRows; ++y) {
    // A row the buffer holds as it was at the last update is on the terminal already.
    const uint64_t written = screen.rowWritten(y + 1);
    if (sameBuffer && written == lastRowWritten_[static_cast<size_t>(y)]) continue;
    lastRowWritten_[static_cast<size_t>(y)] = written;
    Cell* last = &lastCells_[static_cast<size_t>(y * kCols)];
    // Cells are three bytes without padding: one memcmp compares a row.
    static_assert(sizeof(Cell) == 3);
    const Cell* cells = &screen.at(y + 1, 1);
    if (lastValid_ && std::memcmp(last, cells, sizeof(Cell) * kCols) == 0) continue;
    // Outside the cells that differ from the last update's the terminal shows the buffer
    // already (every changed cell is written then): only that span is looked at.
    int from = 0, to = kCols;
    if (lastValid_) {
      from = firstDifferentCell(last, cells);
      to = lastDifferentCell(last, cells) + 1;
    }
    std::copy(cells + from, cells + to, last + from);
    std::array<Look, kCols>& want = rowWant_;
    int changed = 0;
    std::array<Pen, kCols>& pens = rowPens_;
    int penCount = 0;
    const Look* row = &shown_[static_cast<size_t>(y * kCols)];
    for (int x = from; x < to; ++x) {
      const Cell& cell = screen.at(y + 1, x + 1);
      const uint8_t ch = cell.ch == 0 || cell.ch == 0xFF ? ' ' : cell.ch;
      want[static_cast<size_t>(x)] = Look{ch, penOf(cell.fg, cell.bg)};
      if (looksSame(want[static_cast<size_t>(x)], row[x])) continue;
      ++changed;
      const Pen& p = want[static_cast<size_t>(x)].pen;
      if (std::find(pens.begin(), pens.begin() + penCount, p) == pens.begin() + penCount) {
        pens[static_cast<size_t>(penCount++)] = p;
      }
    }
    if (changed == 0) continue;
    if (penCount < 2) {
      drawRow(out, y, want, nullptr, from, to);
      continue;
    }
    // Left to right, or one pass per pen (a line of labels in two colours costs two pen
    // changes instead of two per label): whichever is shorter.
    const Saved before = save(y, from, to);
    std::string inOrder = out;
    drawRow(inOrder, y, want, nullptr, from, to);
    const Saved afterInOrder = save(y, from, to);
    restoreState(before, y);
    std::string byPen = out;
    for (int i = 0; i < penCount; ++i)
      drawRow(byPen, y, want, &pens[static_cast<size_t>(i)], from, to);
    if (inOrder.size() <= byPen.size()) {
      restoreState(afterInOrder, y);
      out = std::move(inOrder);
    } else {
      out = std::move(byPen);
    }
  }
  lastValid_ = true;
  if (screen.border() != shownBorder_) borderArea(out, screen.border(), rows, cols);

  if (showCursor) {
    moveTo(out, screen.row() - 1, screen.col() - 1, nullptr);
    if (visible_ != 1 && !caps_.cnorm.empty()) {
      out += caps_.cnorm;
      visible_ = 1;
    }
  }
  return out;
}

std::string TerminalWriter::notice(const std::vector<std::string>& lines, int rows, int cols) {
  std::string out;
  sgrEnd_ = std::string::npos;
  rows_ = rows;
  cols_ = cols;
  if (visible_ != 0 && !caps_.civis.empty()) out += caps_.civis;
  setPen(out, Pen{});
  out += caps_.clear;
  const int count = static_cast<int>(lines.size());
  const int top = rows > count ? (rows - count) / 2 : 0;
  for (int i = 0; i < count && top + i < rows; ++i) {
    const int left = std::max(0, (cols - static_cast<int>(lines[i].size())) / 2);
    out += caps_.moveTo(top + i, left) + lines[i];
  }
  // The notice covers whatever the terminal showed.
  forget();
  visible_ = 0;
  penKnown_ = true;
  pen_ = Pen{};
  return out;
}

std::string TerminalWriter::release() {
  std::string out = caps_.sgr0 + caps_.cnorm;
  forget();
  return out;
}

}  // namespace quillon
