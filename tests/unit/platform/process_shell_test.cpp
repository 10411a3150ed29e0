// Choosing the command interpreter, and running one for real with its input from a pipe.
#include "platform/process/process_shell.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/terminal/terminal_guard.hpp"
#include "unit/platform/child_signals.hpp"
#include "unit/platform/failure_number.hpp"
#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

using test::kStep;

TEST(ChooseShell, TakesShellWhenSetAndBinShOnlyWhenItIsUnsetOrEmpty) {
  struct Case {
    const char* env;
    std::set<std::string> executable;
    std::optional<std::string> chosen;
  } cases[] = {
      {"/usr/bin/zsh", {"/usr/bin/zsh", "/bin/sh"}, "/usr/bin/zsh"},
      {"/usr/bin/zsh", {"/usr/bin/zsh"}, "/usr/bin/zsh"},
      {"/no/such/shell", {"/bin/sh"}, std::nullopt},
      {"", {"/bin/sh", ""}, "/bin/sh"},
      {nullptr, {"/bin/sh"}, "/bin/sh"},
      {"/no/such/shell", {}, std::nullopt},
      {nullptr, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    auto executable = [&](const std::string& p) { return c.executable.count(p) > 0; };
    EXPECT_EQ(chooseShell(c.env, executable), c.chosen);
  }
}

// Runs the shell with the given script as its typed input, the way an operator would.
class ProcessShellTest : public test::ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    const char* old = getenv("SHELL");
    hadShell_ = old != nullptr;
    if (hadShell_) oldShell_ = old;
  }
  void TearDown() override {
    if (hadShell_) {
      setenv("SHELL", oldShell_.c_str(), 1);
    } else {
      unsetenv("SHELL");
    }
    ScratchDirectory::TearDown();
  }

  // The run's failure number, 0 when the shell ran.
  int runTyping(const std::string& typed) {
    put("typed.txt", typed);
    const int savedIn = dup(STDIN_FILENO);
    const int in = ::open("typed.txt", O_RDONLY);
    EXPECT_GE(in, 0);
    dup2(in, STDIN_FILENO);
    ::close(in);
    const int failure = test::failureNumber([] { ProcessShell().run(kStep); });
    dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    return failure;
  }

  bool hadShell_ = false;
  std::string oldShell_;
};

TEST_F(ProcessShellTest, ShellNamedBySHELLIsRun) {
  put("myshell", "#!/bin/sh\necho custom > ran.txt\n");
  chmod("myshell", 0755);
  setenv("SHELL", (dir_ / "myshell").c_str(), 1);
  EXPECT_EQ(runTyping(""), 0);
  EXPECT_EQ(contents("ran.txt"), "custom\n");
}

TEST_F(ProcessShellTest, UnsetSHELLRunsBinSh) {
  unsetenv("SHELL");
  EXPECT_EQ(runTyping("echo fallback > ran.txt\nexit 4\n"), 0);  // how it ends is not our business
  EXPECT_EQ(contents("ran.txt"), "fallback\n");
}

TEST_F(ProcessShellTest, ASHELLThatCannotBeRunIsFileNotFoundAndNothingRuns) {
  put("plain", "#!/bin/sh\necho ran > ran.txt\n");
  chmod("plain", 0644);
  const std::string named[] = {(dir_ / "no-such-shell").string(), (dir_ / "plain").string(),
                               dir_.string()};
  for (const std::string& shell : named) {
    SCOPED_TRACE(shell);
    setenv("SHELL", shell.c_str(), 1);
    EXPECT_EQ(runTyping("echo fallback > ran.txt\n"), err::kFileNotFound);
    EXPECT_NE(access("ran.txt", F_OK), 0) << "something ran";
  }
}

TEST_F(ProcessShellTest, ShellStartsWithDefaultSignalsAndOursComeBackAfterwards) {
  // The kernel starts cat from the script itself, so it reports the state the shell inherits.
  put("reportshell", "#!/bin/cat /proc/self/status\n");
  chmod("reportshell", 0755);
  setenv("SHELL", (dir_ / "reportshell").c_str(), 1);
  // What the rest of the program sets up for itself: an ignored SIGPIPE, then the terminal
  // guard's handlers and the signals it holds blocked outside the wait, its deadline's among
  // them.
  struct sigaction ignore {
  }, oldPipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &oldPipe);
  TerminalGuard guard(-1, -1);
  struct sigaction intBefore {};
  sigaction(SIGINT, nullptr, &intBefore);

  const int savedOut = dup(STDOUT_FILENO);
  const int report = ::open("status.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(report, 0);
  dup2(report, STDOUT_FILENO);
  ::close(report);
  runTyping("");
  dup2(savedOut, STDOUT_FILENO);
  ::close(savedOut);

  const std::string status = contents("status.txt");
  EXPECT_EQ(test::childSignals(status, "SigBlk"), 0u);
  EXPECT_EQ(test::childSignals(status, "SigIgn"), 0u);

  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, intBefore.sa_handler);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_TRUE(sigismember(&mask, SIGINT));
  EXPECT_TRUE(sigismember(&mask, TerminalGuard::deadlineSignal()));
  guard.restore();
  sigaction(SIGPIPE, &oldPipe, nullptr);
}

TEST_F(ProcessShellTest, ExecutableMeansARegularFileWithExecutePermission) {
  put("plain", "#!/bin/sh\n");
  chmod("plain", 0644);
  put("runnable", "#!/bin/sh\n");
  chmod("runnable", 0755);
  EXPECT_TRUE(isExecutableFile("runnable"));
  EXPECT_FALSE(isExecutableFile("plain"));
  EXPECT_FALSE(isExecutableFile(dir_.string()));
  EXPECT_FALSE(isExecutableFile("missing"));
}

}  // namespace
}  // namespace quillon
