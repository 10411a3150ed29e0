#include "platform/terminal_display.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/locale_charset.hpp"
#include "platform/terminfo.hpp"
#include "platform/write_all.hpp"

// Last: the curses macros (timeout, erase, move, refresh ...) would rewrite the headers above.
#include <curses.h>

namespace quillon {

namespace {

constexpr int kRows = ScreenBuffer::kRows;
constexpr int kCols = ScreenBuffer::kCols;
// A terminal that takes nothing for this long (stopped output) is left as it is: the shell must
// still start.
constexpr int kStalledWriteMs = 2000;

// PC palette number to ANSI colour number: the PC counts blue as 1 and red as 4, ANSI the other
// way round.
constexpr std::array<short, 16> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

struct TerminalDisplay::Impl {
  explicit Impl(TerminalGuard& g) : guard(g) {}

  TerminalGuard& guard;
  int outFd = 1;
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
  bool utf8 = false;
  // What the locale's charset writes for each PC byte; empty where only a stand-in can show it.
  std::array<std::string, 256> glyphs;
  bool ended = false;
  bool suspended = false;

  bool colour = false;
  bool colour16 = false;
  // Colour pairs are made on first use, keyed by terminal foreground * 16 + background, so the
  // few the program uses fit even a terminal with 64 pairs.
  std::array<short, 256> pairs{};
  short nextPair = 1;

  // What the terminal shows, to skip an unchanged screen.
  bool drawnValid = false;
  uint64_t drawnVersion = 0;
  const ScreenBuffer* lastScreen = nullptr;
  int rows = 0, cols = 0;
  int cursorShown = -1;
  // The cells as last handed to curses, so that an update touches only the cells that changed:
  // a status field the radio reports then costs a few cells, not the 2000 of the screen.
  std::array<Cell, kRows * kCols> handed{};
  int handedBorder = -1;
  bool handedValid = false;

  void updateSize();
  void setCursor(bool visible);
  void cellStyle(int fg, int bg, attr_t& attrs, short& pair);
  short pairFor(short fg, short bg);
  void putCell(int y, int x, uint8_t ch, int fg, int bg);
  void drawNotice();
  void draw(const ScreenBuffer& screen);
  void restore();
};

void TerminalDisplay::Impl::updateSize() {
  winsize ws{};
  if (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resize_term(ws.ws_row, ws.ws_col);
  }
  rows = LINES;
  cols = COLS;
  clearok(curscr, TRUE);
  handedValid = false;
}

void TerminalDisplay::Impl::setCursor(bool visible) {
  const int want = visible ? 1 : 0;
  if (cursorShown == want) return;
  cursorShown = want;
  curs_set(want);
  // A hidden cursor may stay wherever the last cell written left it: moving it back after
  // every update would cost a cursor move per status field the radio reports.
  leaveok(stdscr, visible ? FALSE : TRUE);
}

short TerminalDisplay::Impl::pairFor(short fg, short bg) {
  short& p = pairs[static_cast<size_t>(fg * 16 + bg)];
  if (p != 0) return p;
  if (nextPair >= COLOR_PAIRS || init_pair(nextPair, fg, bg) == ERR) return 0;
  p = nextPair++;
  return p;
}

void TerminalDisplay::Impl::cellStyle(int fg, int bg, attr_t& attrs, short& pair) {
  fg &= 15;
  bg &= 15;
  attrs = A_NORMAL;
  pair = 0;
  if (!colour) {
    // No colours: light backgrounds (the reversed fields) in reverse, bright text in bold.
    if (bg == kWhite || bg == kBrightWhite || (bg != kBlack && fg == kBlack)) attrs |= A_REVERSE;
    if (fg >= 8) attrs |= A_BOLD;
    return;
  }
  if (colour16) {
    pair = pairFor(kAnsiOf[fg], kAnsiOf[bg]);
    return;
  }
  if (fg >= 8) attrs |= A_BOLD;
  pair = pairFor(kAnsiOf[fg & 7], kAnsiOf[bg & 7]);
}

void TerminalDisplay::Impl::putCell(int y, int x, uint8_t ch, int fg, int bg) {
  attr_t attrs;
  short pair;
  cellStyle(fg, bg, attrs, pair);
  // The bottom-right cell reports ERR because the cursor cannot move past it; the cell is
  // written all the same.
  if (!glyphs[ch].empty()) {
    wchar_t wc[2] = {static_cast<wchar_t>(glyphCodePoint(ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, wc, attrs, pair, nullptr);
    mvadd_wch(y, x, &cc);
  } else {
    const auto c = static_cast<unsigned char>(glyphAscii(ch));
    mvaddch(y, x, static_cast<chtype>(c) | attrs | COLOR_PAIR(pair));
  }
}

std::string TerminalDisplay::tooSmallNotice(int cols, int rows) {
  return "Quillon needs a terminal of at least 80 x 25 (this one is " + std::to_string(cols) +
         " x " + std::to_string(rows) + ")";
}

void TerminalDisplay::Impl::drawNotice() {
  handedValid = false;  // the notice covers the screen's cells
  attrset(A_NORMAL);
  bkgdset(' ');
  erase();
  // Broken into lines at blanks to fit the width, each line centred.
  std::vector<std::string> lines;
  std::string word, text = tooSmallNotice(cols, rows) + ' ';
  for (char c : text) {
    if (c != ' ') {
      word += c;
      continue;
    }
    if (!lines.empty() && lines.back().size() + 1 + word.size() <= static_cast<size_t>(cols)) {
      lines.back() += ' ' + word;
    } else {
      lines.push_back(word.substr(0, static_cast<size_t>(cols)));
    }
    word.clear();
  }
  const int count = static_cast<int>(lines.size());
  const int top = rows > count ? (rows - count) / 2 : 0;
  for (int i = 0; i < count && top + i < rows; ++i) {
    const int left = (cols - static_cast<int>(lines[i].size())) / 2;
    mvaddstr(top + i, left, lines[i].c_str());
  }
  setCursor(false);
}

void TerminalDisplay::Impl::draw(const ScreenBuffer& screen) {
  const int border = (screen.border)();  // parenthesised: curses has a border() macro
  const bool all = !handedValid;
  for (int y = 0; y < kRows && y < rows; ++y) {
    for (int x = 0; x < kCols && x < cols; ++x) {
      const Cell& cell = screen.at(y + 1, x + 1);
      Cell& handedCell = handed[static_cast<size_t>(y * kCols + x)];
      if (!all && cell == handedCell) continue;
      putCell(y, x, cell.ch, cell.fg, cell.bg);
      handedCell = cell;
    }
  }
  // The rest of a larger terminal shows the border colour.
  if (all || border != handedBorder) {
    for (int y = 0; y < rows; ++y) {
      for (int x = y < kRows ? kCols : 0; x < cols; ++x) {
        putCell(y, x, ' ', border == kBlack ? kWhite : kBlack, border);
      }
    }
  }
  handedBorder = border;
  handedValid = true;
  setCursor(screen.cursorVisible());
  move(screen.row() - 1, screen.col() - 1);
}

void TerminalDisplay::Impl::restore() {
  if (ended) return;
  ended = true;
  set_term(screen);
  if (!suspended) endwin();
  delscreen(screen);
  screen = nullptr;
  std::fclose(in);
  std::fclose(out);
}

TerminalDisplay::TerminalDisplay(TerminalGuard& guard, TerminalDisplayOptions options)
    : impl_(std::make_shared<Impl>(guard)) {
  Impl& d = *impl_;
  d.outFd = options.outFd;
  const char* codeset = nl_langinfo(CODESET);
  d.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  d.glyphs = glyphsOfLocale();

  // Own streams on copies of the descriptors, so ending curses can close them freely.
  const int inCopy = dup(options.inFd), outCopy = dup(options.outFd);
  d.in = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  d.out = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  if (d.in == nullptr || d.out == nullptr) {
    if (d.in != nullptr)
      std::fclose(d.in);
    else if (inCopy >= 0)
      close(inCopy);
    if (d.out != nullptr)
      std::fclose(d.out);
    else if (outCopy >= 0)
      close(outCopy);
    throw std::runtime_error("cannot open the terminal");
  }
  d.screen = newterm(options.term.empty() ? nullptr : options.term.c_str(), d.out, d.in);
  if (d.screen == nullptr) {
    std::fclose(d.in);
    std::fclose(d.out);
    throw std::runtime_error("unknown terminal type");
  }
  set_term(d.screen);
  guard.push([impl = impl_] { impl->restore(); });

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are parsed by KeyParser from the raw bytes; curses never reads them.
  keypad(stdscr, FALSE);
  // Otherwise curses cuts a refresh short when a key is waiting, and an unchanged buffer would
  // then never finish drawing.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) {
    d.colour = true;
    d.colour16 = COLORS >= 16;
  }

  // The crash path's escape bytes, as this terminal spells them.
  const std::string crash =
      terminfoString("sgr0") + terminfoString("cnorm") + terminfoString("rmcup");
  if (!crash.empty()) guard.setCrashRestoreBytes(crash);

  d.updateSize();
}

TerminalDisplay::~TerminalDisplay() {
  impl_->restore();
}

void TerminalDisplay::present(const ScreenBuffer& screen) {
  Impl& d = *impl_;
  if (d.ended || d.suspended) return;
  set_term(d.screen);
  if (d.guard.takeResize()) {
    d.updateSize();
    d.drawnValid = false;
  }
  if (d.drawnValid && d.drawnVersion == screen.version()) return;
  if (d.rows < kRows || d.cols < kCols) {
    d.drawNotice();
  } else {
    d.draw(screen);
  }
  refresh();
  d.drawnValid = true;
  d.drawnVersion = screen.version();
  d.lastScreen = &screen;
}

void TerminalDisplay::beep() {
  Impl& d = *impl_;
  if (d.ended || d.suspended) return;
  set_term(d.screen);
  ::beep();
}

void TerminalDisplay::suspend() {
  Impl& d = *impl_;
  if (d.ended || d.suspended) return;
  set_term(d.screen);
  // Leaves the alternate screen and puts back the modes the terminal had before curses.
  endwin();
  d.suspended = true;
  // What the program last wrote above the cursor (the shell's notice) would stay behind on the
  // alternate screen: write its text again on the normal one, where the shell starts.
  if (d.lastScreen == nullptr) return;
  std::string text = "\r\n";
  for (int r = 1; r < d.lastScreen->row(); ++r) {
    std::string line;
    for (int c = 1; c <= ScreenBuffer::kCols; ++c) {
      const uint8_t ch = d.lastScreen->at(r, c).ch;
      line += d.glyphs[ch].empty() ? std::string(1, glyphAscii(ch)) : d.glyphs[ch];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\r\n";
  }
  writeAllWithin(d.outFd, text, kStalledWriteMs, WriteLimit::kBetweenProgress);
}

void TerminalDisplay::resume() {
  Impl& d = *impl_;
  if (d.ended || !d.suspended) return;
  set_term(d.screen);
  d.suspended = false;
  reset_prog_mode();
  d.cursorShown = -1;
  d.updateSize();
  d.drawnValid = false;
  refresh();
}

void TerminalDisplay::restore() {
  impl_->restore();
}

bool TerminalDisplay::utf8() const {
  return impl_->utf8;
}

}  // namespace quillon
