// Signals that end the real program from outside: whatever ends it, the operator's terminal comes
// back as it was found (modes, cursor, attributes, the normal screen) and the saved
// configuration is left alone.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

struct SignalCase {
  const char* name;
  int signal;
  int status;  // the exit status the harness reports; 128 + signal for death by the signal
};

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

// The port's lock files, in a lock directory of the test's own.
std::string lockDir(const Harness& h) {
  return h.dir() + "/locks";
}
int lockFiles(const Harness& h) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(lockDir(h))) {
    n += entry.path().filename().string().rfind("LCK..", 0) == 0;
  }
  return n;
}

// Running at the main menu, with a frequency read answered, so the display is in full use: the
// alternate screen, colours, the cursor placed; the port is locked.
void startAtMainMenu(Harness& h) {
  std::filesystem::create_directory(lockDir(h));
  QuillonOptions options;
  options.env = {{"QUILLON_LOCK_DIR", lockDir(h)}};
  ASSERT_NO_FATAL_FAILURE(startTalkingToTheRadio(h, options));
  ASSERT_EQ(lockFiles(h), 1) << "the port was not locked";
  ASSERT_TRUE(h.screen().altScreen()) << "the program did not take the alternate screen";
  ASSERT_FALSE(h.screen().penIsDefault()) << "the menu is drawn in the default colours";
}

TEST_P(EndedBySignal, TheTerminalIsRestored) {
  const SignalCase& c = GetParam();
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(h));

  h.signalQuillon(c.signal);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << "still running after " << c.name << "\n" << h.screenText();
  EXPECT_EQ(*status, c.status);
  expectTerminalRestored(h);
  EXPECT_TRUE(h.screen().penIsDefault()) << "attributes or colours left set";
  // A crash dies in the signal handler, where only the terminal is put back.
  if (c.signal != SIGSEGV) {
    EXPECT_EQ(lockFiles(h), 0) << "the lock file was left behind";
  }
  // Nothing was changed, so nothing is written: not over CONFIG.QLN, not beside it.
  EXPECT_EQ(h.readFile("CONFIG.QLN"), kConfigIc751a);
  for (const auto& entry : std::filesystem::directory_iterator(h.dir())) {
    EXPECT_EQ(entry.path().filename().string().rfind("CONFIG.QLN.", 0), std::string::npos)
        << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndedBySignal,
    ::testing::Values(SignalCase{"SIGTERM", SIGTERM, 1}, SignalCase{"SIGHUP", SIGHUP, 1},
                      SignalCase{"SIGINT", SIGINT, 1}, SignalCase{"SIGUSR1", SIGUSR1, 1},
                      SignalCase{"SIGUSR2", SIGUSR2, 1}, SignalCase{"SIGALRM", SIGALRM, 1},
                      SignalCase{"SIGVTALRM", SIGVTALRM, 1}, SignalCase{"SIGPROF", SIGPROF, 1},
                      SignalCase{"SIGXCPU", SIGXCPU, 1}, SignalCase{"SIGRTMIN", SIGRTMIN, 1},
                      // Asks for a core dump: everything is put back and
                      // kept first, then the signal is raised again.
                      SignalCase{"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
                      SignalCase{"SIGSEGV", SIGSEGV, 128 + SIGSEGV}),
    [](const auto& info) { return std::string(info.param.name); });

// The two the program ignores on purpose: a printer command that went away and a file-size limit
// are failed writes. Sent from outside they change nothing.
TEST(EndedBySignal, IgnoredSignalsLeaveTheProgramRunning) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(h));
  h.signalQuillon(SIGPIPE);
  h.signalQuillon(SIGXFSZ);
  EXPECT_FALSE(h.waitForExit(Ms{500}));
  ASSERT_EQ(h.sim("dial 7.05"), "ok");
  EXPECT_TRUE(h.waitForText(1, 43, "    7.05000 mHZ  ")) << h.screenText();
}

// Ctrl-C typed at the keyboard is a key like any other in raw mode, not a signal: the program
// keeps running.
TEST(EndedBySignal, CtrlCTypedIsNoSignal) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(h));
  h.type("\x03");
  EXPECT_FALSE(h.waitForExit(Ms{500}));
  ASSERT_EQ(h.sim("dial 7.05"), "ok");
  EXPECT_TRUE(h.waitForText(1, 43, "    7.05000 mHZ  ")) << h.screenText();
}

// A signal while a prompt of its own waits for a typed line: the line editor's state is no
// obstacle to ending cleanly.
TEST(EndedBySignal, SigtermDuringFrequencyEntry) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(h));
  h.type(keys::kCtrlHome);
  ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ? ")) << h.screenText();
  h.type("7.0");
  ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ? 7.0")) << h.screenText();
  h.signalQuillon(SIGTERM);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1);
  expectTerminalRestored(h);
  EXPECT_TRUE(h.screen().penIsDefault());
}

// The terminal itself goes away (a closed window, a dropped ssh session): the program gets SIGHUP
// and its terminal reads fail. It must end on its own, neither spinning on the dead terminal nor
// left to the signal's default action.
TEST(EndedBySignal, ClosedTerminalEndsTheProgram) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(h));
  h.hangUpQuillon();
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << "still running with its terminal gone";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(h.readFile("CONFIG.QLN"), kConfigIc751a);
}

}  // namespace
}  // namespace e2e
