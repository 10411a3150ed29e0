#pragma once
// Re-entries and the end of the program travel as exceptions to the start-up loop, as failures
// do (platform/errors.hpp), and nothing below the start-up loop catches them.

namespace quillon {

// The two places start-up can be re-entered at.
enum class ReEntryPoint { kSerialPort, kKeyBinding };
struct ReEntry {
  ReEntryPoint point;
};

// The program ends; the start-up loop restores the terminal and exits with the code.
// signalled: ended from outside (a termination signal, the terminal gone) rather than by the
// operator, so whatever is unsaved must be kept somewhere.
struct ProgramEnd {
  int exitCode = 0;
  bool signalled = false;
};

}  // namespace quillon
