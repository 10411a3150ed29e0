#include "platform/terminal/terminal_display.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pure/cp437.hpp"
#include "platform/terminal/locale_charset.hpp"
#include "platform/terminal/terminal_writer.hpp"
#include "platform/terminal/terminfo.hpp"
#include "platform/write_all.hpp"

namespace quillon {

namespace {

constexpr int kRows = ScreenBuffer::kRows;
constexpr int kCols = ScreenBuffer::kCols;
// A terminal that takes nothing for this long (stopped output) is left as it is: the shell must
// still start.
constexpr int kStalledWriteMs = 2000;

// Keys reach KeyParser byte by byte, unechoed, Ctrl+C and Ctrl+S included; Enter stays CR; a
// line feed moves straight down.
termios programModes(termios t) {
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Broken into lines at blanks to fit the width.
std::vector<std::string> wrapped(const std::string& text, int cols) {
  std::vector<std::string> lines;
  std::string word;
  for (char c : text + ' ') {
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
  return lines;
}

}  // namespace

struct TerminalDisplay::Impl {
  explicit Impl(TerminalGuard& g) : guard(g) {}

  TerminalGuard& guard;
  int inFd = 0;
  int outFd = 1;
  bool utf8 = false;
  // What the locale's charset writes for each PC byte; empty where only a stand-in can show it.
  std::array<std::string, 256> glyphs;
  bool ended = false;
  bool suspended = false;
  bool givenBackForStop = false;
  std::optional<TerminalWriter> writer;
  bool haveModes = false;
  termios original{};

  // What the terminal shows, to skip an unchanged screen.
  bool drawnValid = false;
  uint64_t drawnVersion = 0;
  uint64_t drawnRepaints = 0;
  bool noticeShown = false;
  const ScreenBuffer* lastScreen = nullptr;
  int rows = 0, cols = 0;

  bool altScreen() const { return !writer->caps().smcup.empty(); }
  void updateSize();
  void send(const std::string& bytes) const;
  void takeTerminal();
  void restore();
};

void TerminalDisplay::Impl::updateSize() {
  winsize ws{};
  if (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    rows = terminfoNumber("lines") > 0 ? terminfoNumber("lines") : kRows;
    cols = terminfoNumber("cols") > 0 ? terminfoNumber("cols") : kCols;
  }
  writer->forget();
  drawnValid = false;
  noticeShown = false;
}

// The whole update in one write() where the terminal takes it.
void TerminalDisplay::Impl::send(const std::string& bytes) const {
  // A terminal that is gone is not an error here: the wait reports the lost operator.
  if (!bytes.empty()) writeAllWithin(outFd, bytes, kStalledWriteMs, WriteLimit::kBetweenProgress);
}

void TerminalDisplay::Impl::takeTerminal() {
  if (haveModes) {
    const termios modes = programModes(original);
    tcsetattr(inFd, TCSADRAIN, &modes);
  }
  send(writer->caps().smcup);
}

void TerminalDisplay::Impl::restore() {
  if (ended) return;
  ended = true;
  if (!suspended) {
    const TerminalCaps& caps = writer->caps();
    // Without an alternate screen the program's last screen would stay, the shell prompt on
    // its bottom row: clear it in the terminal's own colours.
    send(writer->release() + (altScreen() ? caps.rmcup : caps.clear));
    if (haveModes) tcsetattr(inFd, TCSADRAIN, &original);
  }
  releaseTerminfo();
}

TerminalDisplay::TerminalDisplay(TerminalGuard& guard, TerminalDisplayOptions options)
    : impl_(std::make_shared<Impl>(guard)) {
  Impl& d = *impl_;
  d.inFd = options.inFd;
  d.outFd = options.outFd;
  const char* codeset = nl_langinfo(CODESET);
  d.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  d.glyphs = glyphsOfLocale();

  const char* envTerm = std::getenv("TERM");
  const std::string term = !options.term.empty() ? options.term : envTerm != nullptr ? envTerm : "";
  if (!loadTerminfo(term, d.outFd)) {
    throw std::runtime_error("unknown terminal type \"" + term + "\"");
  }
  TerminalCaps caps = TerminalCaps::fromTerminfo(term);
  if (!caps.canAddress()) {
    releaseTerminfo();
    throw std::runtime_error("terminal type \"" + term + "\" cannot place the cursor");
  }
  d.writer.emplace(std::move(caps), d.glyphs);
  d.haveModes = tcgetattr(d.inFd, &d.original) == 0;
  d.takeTerminal();
  guard.push([impl = impl_] { impl->restore(); });
  // A stop gives the terminal back as the end does, but keeps the screen for the continue,
  // which takes the terminal again and paints it whole: the shell has written over it.
  guard.setStopActions(
      [impl = impl_] {
        Impl& i = *impl;
        if (i.ended || i.suspended) return;
        const TerminalCaps& c = i.writer->caps();
        i.send(i.writer->release() + (i.altScreen() ? c.rmcup : c.moveTo(i.rows - 1, 0)));
        if (i.haveModes) tcsetattr(i.inFd, TCSADRAIN, &i.original);
        i.givenBackForStop = true;
      },
      [impl = impl_] {
        Impl& i = *impl;
        if (i.ended || i.suspended) return;
        // After a stop the program never saw (SIGSTOP), leave the alternate screen first, so
        // that entering it again saves the terminal's own cursor and not the program's.
        if (!i.givenBackForStop) {
          i.send(i.writer->release() + (i.altScreen() ? i.writer->caps().rmcup : ""));
        }
        i.givenBackForStop = false;
        i.takeTerminal();
        i.updateSize();
      });

  // The crash path's escape bytes, as this terminal spells them.
  const TerminalCaps& c = d.writer->caps();
  guard.setCrashRestoreBytes(c.sgr0 + c.cnorm + (d.altScreen() ? c.rmcup : c.clear));

  d.updateSize();
}

TerminalDisplay::~TerminalDisplay() {
  impl_->restore();
}

std::string TerminalDisplay::tooSmallNotice(int cols, int rows) {
  return "Quillon needs a terminal of at least 80 x 25 (this one is " + std::to_string(cols) +
         " x " + std::to_string(rows) + ")";
}

void TerminalDisplay::present(const ScreenBuffer& screen) {
  Impl& d = *impl_;
  if (d.ended || d.suspended) return;
  if (d.guard.takeResize()) d.updateSize();
  if (screen.repaints() != d.drawnRepaints) {
    d.drawnRepaints = screen.repaints();
    d.writer->forget();
    d.drawnValid = false;
  }
  d.lastScreen = &screen;
  if (d.drawnValid && d.drawnVersion == screen.version()) return;
  d.drawnValid = true;
  d.drawnVersion = screen.version();
  if (d.rows < kRows || d.cols < kCols) {
    if (d.noticeShown) return;
    d.noticeShown = true;
    d.send(d.writer->notice(wrapped(tooSmallNotice(d.cols, d.rows), d.cols), d.rows, d.cols));
    return;
  }
  d.send(d.writer->update(screen, d.rows, d.cols));
}

void TerminalDisplay::beep() {
  Impl& d = *impl_;
  if (d.ended || d.suspended) return;
  const TerminalCaps& caps = d.writer->caps();
  d.send(caps.bel.empty() ? caps.flash : caps.bel);
}

void TerminalDisplay::suspend() {
  Impl& d = *impl_;
  if (d.ended || d.suspended) return;
  const TerminalCaps& caps = d.writer->caps();
  d.suspended = true;
  if (!d.altScreen()) {
    // The program's screen is the shell's: it starts below the notice, where the cursor is.
    std::string out;
    if (d.lastScreen != nullptr)
      out = caps.moveTo(d.lastScreen->row() - 1, d.lastScreen->col() - 1);
    d.send(out + d.writer->release());
    if (d.haveModes) tcsetattr(d.inFd, TCSADRAIN, &d.original);
    return;
  }
  d.send(d.writer->release() + caps.rmcup);
  if (d.haveModes) tcsetattr(d.inFd, TCSADRAIN, &d.original);
  // What the program last wrote above the cursor (the shell's notice) would stay behind on the
  // alternate screen: write its text again on the normal one, cleared first, as the shell is
  // to start on a clear screen and not below what the terminal showed before the program.
  if (d.lastScreen == nullptr) return;
  std::string text = caps.clear;
  for (int r = 1; r < d.lastScreen->row(); ++r) {
    std::string line;
    for (int c = 1; c <= ScreenBuffer::kCols; ++c) {
      const uint8_t ch = d.lastScreen->at(r, c).ch;
      line += d.glyphs[ch].empty() ? std::string(1, glyphAscii(ch)) : d.glyphs[ch];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\r\n";
  }
  d.send(text);
}

void TerminalDisplay::resume() {
  Impl& d = *impl_;
  if (d.ended || !d.suspended) return;
  d.suspended = false;
  d.takeTerminal();
  d.updateSize();
}

void TerminalDisplay::restore() {
  impl_->restore();
}

bool TerminalDisplay::utf8() const {
  return impl_->utf8;
}

}  // namespace quillon
