// Stopped and continued from outside, as a shell's job control does: afterwards the terminal is
// in the program's modes again and the whole screen is painted anew, whatever the shell did to
// both meanwhile.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <fstream>
#include <string>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

// The process state letter of /proc/PID/stat: 'T' while stopped.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Rows 2 to 24: all of the main screen but the clock's row.
std::string mainRows(const Harness& h) {
  std::string rows;
  for (int row = 2; row <= 24; ++row) rows += h.text(row, 1, kCols) + "\n";
  return rows;
}

class StopAndContinue : public ::testing::TestWithParam<int> {};

TEST_P(StopAndContinue, GivesTheProgramsModesAndTheWholeScreenBack) {
  const int stop = GetParam();
  Harness h;
  h.startSim();
  h.startQuillon();
  waitForMainMenu(h);
  const std::string drawn = mainRows(h);
  const termios programModes = h.terminalModes();
  ASSERT_FALSE(programModes.c_lflag & ICANON);

  // SIGSTOP cannot be caught: the program learns of it only by the continue. SIGTSTP is asked
  // of it, and it gives the terminal back before it stops (where no shell could continue it,
  // the kernel does not stop it, and it takes the terminal again at once).
  if (stop == SIGSTOP) {
    h.signalQuillon(SIGSTOP);
    const pid_t pid = *h.quillonPid();
    ASSERT_TRUE(h.waitUntil([&] { return processState(pid) == 'T'; }));
  }
  // What the shell does meanwhile: its own modes, its own lines over the screen.
  termios shellModes = programModes;
  shellModes.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  shellModes.c_iflag |= ICRNL;
  h.setTerminalModes(shellModes);
  h.writeOverScreen("\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped   quillon\r\n$ fg\r\n");
  ASSERT_TRUE(h.waitForTextAnywhere("[1]+  Stopped   quillon")) << h.screenText();
  if (stop == SIGTSTP) h.signalQuillon(SIGTSTP);
  h.signalQuillon(SIGCONT);

  EXPECT_TRUE(h.waitUntil([&] { return mainRows(h) == drawn; })) << h.screenText();
  EXPECT_FALSE(h.terminalModes().c_lflag & ICANON) << "the terminal is left in line mode";
  EXPECT_FALSE(h.terminalModes().c_lflag & ECHO);
  // A key acts without Enter: the band edges are read and shown.
  h.type("b");
  EXPECT_TRUE(h.waitUntil([&] { return h.text(1, 43, 36).find("mHZ to") != std::string::npos; }))
      << h.screenText();
  // No CONFIG.QLN: the save question, answered no.
  h.type(keys::kF9);
  ASSERT_TRUE(h.waitForText(21, 1, "Configuration/Memories have been updated")) << h.screenText();
  h.type("n\r");
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  expectTerminalRestored(h);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAndContinue, ::testing::Values(SIGTSTP, SIGSTOP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace e2e
