// The program on terminals of other kinds than xterm-256color, and over what another program
// wrote on its terminal: what each is shown, what is refused, and what is left when it ends.

#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

QuillonOptions onTerminal(const std::string& term) {
  QuillonOptions o;
  o.env = {{"TERM", term}};
  return o;
}

std::string trimmedRow(const Harness& h, int row) {
  std::string line = h.screen().rowText(row);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A first run (no CONFIG.QLN) at its main menu on this terminal type.
void firstRunAtMenu(Harness& h, const std::string& term) {
  h.startSim();
  h.startQuillon(onTerminal(term));
  waitForMainMenu(h);
}

struct RepaintKey {
  const char* name;
  const char* key;
};

class Repaint : public ::testing::TestWithParam<RepaintKey> {};

TEST_P(Repaint, DrawsTheWholeScreenOverWhatAnotherProgramWrote) {
  Harness h;
  firstRunAtMenu(h, "xterm-256color");
  // As wall(1) writes a message over the screen, cursor moves and all.
  h.writeOverScreen("\r\n\x1b[6;12HBroadcast message from root@radio-shack\r\n");
  ASSERT_TRUE(h.waitForText(6, 12, "Broadcast message")) << h.screenText();

  h.type(GetParam().key);
  ASSERT_TRUE(h.waitForText(6, 12, "3.  VFO --> Memory Write              b. Band Edge Read"))
      << h.screenText();
  EXPECT_EQ(h.fg(6, 12), 5);
  EXPECT_EQ(h.bg(6, 12), 1);
  EXPECT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
}

INSTANTIATE_TEST_SUITE_P(Keys, Repaint,
                         ::testing::Values(RepaintKey{"C", "c"}, RepaintKey{"CtrlL", "\x0c"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EightColourCase {
  const char* term;
  int capsLockFg;  // the lock reminder, light blue on blue on the PC
};

class EightColours : public ::testing::TestWithParam<EightColourCase> {};

TEST_P(EightColours, NoTextIsDrawnInTheColourOfItsBackground) {
  Harness h;
  firstRunAtMenu(h, GetParam().term);
  ASSERT_EQ(h.text(15, 1, 14), "[NO Caps Lock]");
  EXPECT_EQ(h.fg(15, 1), GetParam().capsLockFg);
  EXPECT_EQ(h.bg(15, 1), 1);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      if (h.glyph(row, col) == U' ') continue;
      EXPECT_NE(h.fg(row, col), h.bg(row, col)) << "row " << row << " col " << col << "\n"
                                                << h.screenText();
    }
  }
}

// xterm takes the bright colours by SGR 90-97 although its entry counts eight; the Linux
// console's entry gives only eight and bold.
INSTANTIATE_TEST_SUITE_P(Terminals, EightColours,
                         ::testing::Values(EightColourCase{"xterm", 9},
                                           EightColourCase{"linux", 7}),
                         [](const auto& info) { return std::string(info.param.term); });

struct RefusedCase {
  const char* term;
  const char* message;
};

class RefusedTerminal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTerminal, EndsWithOneLineOnStandardError) {
  Harness h;
  h.startSim();
  h.startQuillon(onTerminal(GetParam().term));
  const std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1);
  // Standard error is the terminal here: the line and nothing else.
  EXPECT_EQ(trimmedRow(h, 1), GetParam().message) << h.screenText();
  for (int row = 2; row <= kRows; ++row) {
    EXPECT_EQ(trimmedRow(h, row), std::string()) << "row " << row << "\n" << h.screenText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, RefusedTerminal,
    ::testing::Values(
        RefusedCase{"dumb", "quillon: terminal type \"dumb\" cannot place the cursor"},
        RefusedCase{"no-such-terminal", "quillon: unknown terminal type \"no-such-terminal\""}),
    [](const auto& info) {
      std::string name = info.param.term;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

class NoAlternateScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(NoAlternateScreen, QuittingLeavesAClearedScreenWithTheCursorAtTheTop) {
  Harness h;
  firstRunAtMenu(h, GetParam());
  h.type(keys::kF9);
  ASSERT_TRUE(h.waitForText(21, 1, kSaveQuestion)) << h.screenText();
  h.type("n\r");
  ASSERT_TRUE(h.waitForExit()) << h.screenText();
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(trimmedRow(h, row), std::string()) << "row " << row << "\n" << h.screenText();
  }
  EXPECT_EQ(h.screen().cursorRow(), 1);
  EXPECT_EQ(h.screen().cursorCol(), 1);
  EXPECT_TRUE(h.screen().penIsDefault());
  expectTerminalRestored(h);
}

INSTANTIATE_TEST_SUITE_P(Terminals, NoAlternateScreen, ::testing::Values("linux", "vt100"));

}  // namespace
}  // namespace e2e
