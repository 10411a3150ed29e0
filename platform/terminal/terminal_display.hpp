#pragma once
// The screen buffer shown on a real terminal, spelt as its terminfo entry says (TerminalWriter
// builds the bytes; each update goes out in one write). The 80x25 screen sits in the
// terminal's top-left corner (buffer row r, column c at terminal row r, column c); the rest of a
// larger terminal shows the border colour. A smaller terminal shows a notice instead until it is
// made large enough. Keys are not read here: the terminal is left in raw mode for KeyParser.

#include <memory>
#include <string>

#include "platform/platform.hpp"
#include "platform/terminal/terminal_guard.hpp"

namespace quillon {

struct TerminalDisplayOptions {
  // The terminal type; empty for $TERM.
  std::string term;
  int inFd = 0;
  int outFd = 1;
};

class TerminalDisplay : public Display {
 public:
  // Takes the terminal over; its undo goes on the guard's stack, so the guard must outlive
  // nothing here and may restore at any time. Throws std::runtime_error when the terminal type
  // is unknown or cannot place the cursor. The locale must already be set
  // (setlocale(LC_ALL, "")).
  TerminalDisplay(TerminalGuard& guard, TerminalDisplayOptions options = {});
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void present(const ScreenBuffer& screen) override;
  void beep() override;
  void suspend() override;
  void resume() override;
  // Gives the terminal back (its normal screen, or on a terminal without one a cleared
  // screen, and its modes); safe to call more than once.
  void restore();

  // Glyphs go out as UTF-8 (else as ASCII stand-ins).
  bool utf8() const;
  // The notice a terminal smaller than 80x25 shows.
  static std::string tooSmallNotice(int cols, int rows);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace quillon
