#pragma once
// The printer as a shell command that takes the printed bytes on its standard input
// (QUILLON_PRINTER, "lp" when unset). The command's own output goes to /dev/null so it never
// writes over the screen. It runs in a process group of its own: a job that fails or is
// abandoned is ended with everything the command started (SIGTERM, a short grace, SIGKILL). Lines
// longer than the printer width are broken with CR LF, as a printer with a set line width does.
//
// The constructor ignores SIGPIPE for the whole process: a printer command that has gone away
// is a failed write (24), not the end of the program.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace quillon {

// Counts columns across calls: bytes since the last CR or LF, the control bytes 0Ch (form feed)
// and 0Fh (condensed print) excepted. A width of 0 or less never breaks.
class LineWidthBreaker {
 public:
  explicit LineWidthBreaker(int width) : width_(width) {}
  void add(std::string_view bytes, std::string& out);

 private:
  int width_;
  int column_ = 0;
};

class CommandPrinter : public Printer {
 public:
  static constexpr int kDefaultWidth = 80;
  static constexpr int kStallTimeoutMs = 30'000;
  static constexpr int kTermGraceMs = 2'000;

  // stallTimeoutMs bounds a write that makes no progress and the wait for the command to end;
  // termGraceMs how long a cancelled command has to end on SIGTERM before it is killed.
  explicit CommandPrinter(int stallTimeoutMs = kStallTimeoutMs, int termGraceMs = kTermGraceMs);

  void setWidth(int columns) override { width_ = columns; }
  // Runs the command now; a job that cannot start is 24.
  std::unique_ptr<PrintJob> start(Location loc) override;
  // After a job that failed because the command does not exist: which command, and how to name
  // another.
  std::string failureAdvice() const override { return advice_; }

  // The command for a QUILLON_PRINTER value (nullptr when unset).
  static std::string commandFrom(const char* env);

 private:
  int width_ = kDefaultWidth;
  int stallTimeoutMs_;
  int termGraceMs_;
  std::string advice_;
};

}  // namespace quillon
