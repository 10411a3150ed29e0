/*
 * Checks the two ways out of the main screen: quitProgram, which ends by throwing ProgramEnd after
 * an optional question about saving, and commandShell, which hands the terminal to a shell and
 * takes it back. Both run on a Rig of fakes. Timers on its clock type answers or copy the screen
 * while the question waits, and a hook looks at the state while the shell runs.
 */
#include "console/leaving.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/main_menu.hpp"
#include "console/main_screen.hpp"
#include "control/tuning.hpp"
#include "records/config_file.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

constexpr const char* kQuestion = "Configuration/Memories have been updated, Save them? (Y/N)";

class QuitTest : public ::testing::Test {
 protected:
  QuitTest() {
    // The port starts open so that a test can see quitProgram close it.
    rig.serial.opened = true;
    rig.screen.color(kYellow, kBlue);
  }
  // Runs quitProgram with the typed keys; the exit code.
  int quit(const std::string& keys) {
    rig.keys.type(keys);
    try {
      // Only ProgramEnd is caught here; a Failure passes through to the test.
      quitProgram(ctx);
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    ADD_FAILURE() << "quitProgram returned";
    return -1;
  }
  // Tells only whether the file exists, not what it holds.
  bool saved() { return rig.files.contents.count(kConfigFileName) > 0; }

  Rig rig;
  // Must stay below rig, since members are initialised in the order of their declaration.
  Context& ctx = rig.ctx;
};

TEST_F(QuitTest, NothingChangedEndsAtOnce) {
  rig.screen.print("something");
  EXPECT_EQ(quit(""), 0);
  EXPECT_FALSE(rig.serial.isOpen());
  // Each asking beeps once, so no beep means that no question was put.
  EXPECT_EQ(rig.display.beeps, 0);
  EXPECT_FALSE(saved());
  EXPECT_EQ(rig.screen.text(1, 1, 80), std::string(80, ' '));
  // Cleared in the colours in effect.
  EXPECT_EQ(rig.screen.at(1, 1).bg, kBlue);
}

TEST_F(QuitTest, AnswerRules) {
  struct Case {
    std::vector<std::string> answers;  // typed a second apart, so that a lone Esc is one
    bool saves;
    int beeps;  // one per asking
  } cases[] = {
      {{"y\r"}, true, 1},
      {{"Yes\r"}, true, 1},
      {{"yx\x1b"}, true, 1},  // Esc after text ends the line like Enter
      {{"n\r"}, false, 1},
      {{"No\r"}, false, 1},
      {{"\r", "n\r"}, false, 2},           // Enter alone asks again
      {{"\x1b", "\x1b", "Y\r"}, true, 3},  // so does Esc alone
      {{"maybe\r", "ok\r", "N\r"}, false, 3},
      {{" y\r", "Y\r"}, true, 2},  // the first character decides
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps a saved file or a beep count from reaching the next one.
    Rig r;
    r.ctx.session.configChanged = true;
    for (size_t i = 0; i < c.answers.size(); ++i) {
      const std::string keys = c.answers[i];
      // The keys are captured by value because the callback runs after this pass of the loop has
      // ended; r outlives the quit and can be a reference.
      r.wait.after(static_cast<int64_t>(i + 1) * 1'000'000'000, [&r, keys] { r.keys.type(keys); });
    }
    EXPECT_THROW(quitProgram(r.ctx), ProgramEnd) << c.answers[0];
    EXPECT_EQ(r.files.contents.count(kConfigFileName) > 0, c.saves) << c.answers[0];
    EXPECT_EQ(r.display.beeps, c.beeps) << c.answers[0];
  }
}

TEST_F(QuitTest, QuestionOnRow21WithTheAnswerAfterIt) {
  ctx.session.configChanged = true;
  std::string asked;
  rig.keys.type("ab");
  rig.wait.after(1'000'000'000, [&] {
    // The question is 58 characters long and the answer follows without a space, so 60 cells hold
    // it and "ab".
    asked = rig.screen.text(21, 1, 60);
    // Two backspaces remove "ab"; otherwise the line would start with "a" and the question would
    // be put again.
    rig.keys.type("\b\bn\r");
  });
  EXPECT_EQ(quit(""), 0);
  EXPECT_EQ(asked, std::string(kQuestion) + "ab");
  EXPECT_FALSE(saved());
  // Then cleared for the end.
  EXPECT_EQ(rig.screen.text(21, 1, 80), std::string(80, ' '));
}

TEST_F(QuitTest, SecondAskingIsOnAClearedScreen) {
  ctx.session.configChanged = true;
  std::string second;
  // The "h" is neither yes nor no, so the question is asked a second time, and "hello" must be
  // gone from the row by then.
  rig.keys.type("hello\r");
  rig.wait.after(1'000'000'000, [&] {
    second = rig.screen.text(21, 1, 80);
    rig.keys.type("y\r");
  });
  EXPECT_EQ(quit(""), 0);
  // After the 58 characters of the question, the other 22 cells are blank.
  EXPECT_EQ(second, std::string(kQuestion) + std::string(80 - 58, ' '));
  EXPECT_TRUE(saved());
}

TEST_F(QuitTest, SavedFileIsTheConfiguration) {
  ctx.session.configChanged = true;
  EXPECT_EQ(quit("Y\r"), 0);
  ASSERT_TRUE(saved());
  EXPECT_FALSE(rig.files.contents[kConfigFileName].empty());
}

TEST_F(QuitTest, ATuningKeyDuringTheQuestionSendsNothingAndTheQuestionGoesOn) {
  // Keys keep working while the question waits; the port they would write to is closed.
  rig.serial.closedWritesFail = true;
  ctx.events().bind(bindingSource(11), [this] { stepFrequency(ctx, 0.001); });
  ctx.events().set(bindingSource(11), SourceState::kOn);
  ctx.session.configChanged = true;
  rig.keys.type("\x1b[A");
  rig.wait.after(1'000'000'000, [this] { rig.keys.type("n\r"); });
  try {
    EXPECT_EQ(quit(""), 0);
  } catch (const Failure& f) {
    // quit lets a Failure out, and catching it here puts its number in the report.
    ADD_FAILURE() << "failure " << f.number << " instead of the end of the program";
  }
  EXPECT_TRUE(rig.serial.sent.empty());
  EXPECT_FALSE(saved());
}

TEST_F(QuitTest, FailedSaveIsAFailure) {
  ctx.session.configChanged = true;
  rig.files.failNumber = 61;
  rig.keys.type("y\r");
  // A save that fails must come out as a Failure, not as ProgramEnd, so the changes are not
  // dropped by an ordinary exit.
  EXPECT_THROW(quitProgram(ctx), Failure);
  EXPECT_FALSE(saved());
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    // Labels and a full main screen give the shell something to clear, including the soft-key
    // line.
    rig.screen.setSoftKeyLabels(softKeyLabels());
    drawMainScreen(ctx);
  }
  Rig rig;
  Context& ctx = rig.ctx;
};

TEST_F(ShellTest, NoticeThenTheShellOnASuspendedDisplay) {
  // The starting values would fail the checks below, so a hook that is not called cannot pass
  // unnoticed.
  bool softKeys = true;
  int suspendsDuring = -1, resumesDuring = -1, presentsBefore = -1;
  std::string notice, row2;
  int row = 0, col = 0;
  rig.shell.during = [&] {
    softKeys = rig.screen.softKeysShown();
    suspendsDuring = rig.display.suspends;
    resumesDuring = rig.display.resumes;
    presentsBefore = rig.display.presents;
    notice = rig.screen.text(1, 1, 80);
    row2 = rig.screen.text(2, 1, 80);
    row = rig.screen.row();
    col = rig.screen.col();
  };
  // Counted after the constructor's drawing, so only a later present can satisfy the comparison.
  const int presents = rig.display.presents;
  commandShell(ctx);
  EXPECT_EQ(rig.shell.runs, 1);
  EXPECT_FALSE(softKeys);
  EXPECT_EQ(suspendsDuring, 1);
  EXPECT_EQ(resumesDuring, 0);
  EXPECT_GT(presentsBefore, presents);  // the notice reached the terminal first
  const std::string text = "Type EXIT at DOS Prompt to return to Quillon";
  EXPECT_EQ(notice, text + std::string(80 - text.size(), ' '));
  EXPECT_EQ(row2, std::string(80, ' '));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(rig.display.resumes, 1);
  EXPECT_EQ(rig.screen.text(25, 1, 80), std::string(80, ' '));  // row 25 cleared too
}

TEST_F(ShellTest, NoEventIsServedDuringTheShellButAfterIt) {
  int served = 0;
  ctx.events().bind(bindingSource(11), [&] { ++served; });
  ctx.events().set(bindingSource(11), SourceState::kOn);
  rig.shell.during = [&] { ctx.events().occur(bindingSource(11)); };
  commandShell(ctx);
  EXPECT_EQ(served, 0);
  // The event raised in the shell is remembered, not lost: it is still pending when commandShell
  // returns, ready for the next time events are served.
  EXPECT_TRUE(ctx.events().pending(bindingSource(11)));
}

TEST_F(ShellTest, MissingShellIsFileNotFoundAndTheDisplayComesBack) {
  rig.shell.missing = true;
  try {
    commandShell(ctx);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 53);
    EXPECT_EQ(f.location, Location::kShell);
  }
  EXPECT_EQ(rig.display.suspends, 1);
  // The display must be resumed on the failure path too, or the terminal would stay suspended.
  EXPECT_EQ(rig.display.resumes, 1);
}

}  // namespace
}  // namespace quillon
