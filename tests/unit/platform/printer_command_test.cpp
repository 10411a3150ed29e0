// The printer command run for real through /bin/sh, capturing what it is sent in a file.
#include "platform/process/printer_command.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/terminal/terminal_guard.hpp"
#include "unit/platform/child_signals.hpp"
#include "unit/platform/failure_number.hpp"
#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

using test::failureNumber;
using test::kStep;

// No child of this process is left, running or as a zombie.
bool noChildrenLeft() {
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

std::string broken(std::string_view in, int width, int pieces = 1) {
  LineWidthBreaker b(width);
  std::string out;
  const size_t step = (in.size() + pieces - 1) / pieces;
  for (size_t at = 0; at < in.size(); at += step) b.add(in.substr(at, step), out);
  return out;
}

TEST(LineWidthBreaker, BreaksLongLinesAtTheWidthCountingOnlyPrintingColumns) {
  const std::string a140(140, 'A');
  const std::string b132(132, 'B');
  struct Case {
    std::string in, out;
  } cases[] = {
      {a140 + "\r\n", std::string(132, 'A') + "\r\n" + std::string(8, 'A') + "\r\n"},
      // A line of exactly the width gets no extra line end before its own.
      {b132 + "\r\n" + "x", b132 + "\r\n" + "x"},
      // Condensed print and form feed take no column.
      {"\x0F" + b132 + "\x0C", "\x0F" + b132 + "\x0C"},
      {std::string(130, 'C') + "\x0F\x0F\x0C" + "DDD",
       std::string(130, 'C') + "\x0F\x0F\x0C" + "DD\r\nD"},
      // A bare LF or CR starts a new line too.
      {std::string(100, 'E') + "\n" + std::string(100, 'F') + "\r" + std::string(100, 'G'),
       std::string(100, 'E') + "\n" + std::string(100, 'F') + "\r" + std::string(100, 'G')},
      {std::string(300, 'H'),
       std::string(132, 'H') + "\r\n" + std::string(132, 'H') + "\r\n" + std::string(36, 'H')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(broken(c.in, 132), c.out);
    EXPECT_EQ(broken(c.in, 132, 7), c.out);  // the column carries over from write to write
  }
  EXPECT_EQ(broken(std::string(300, 'H'), 0), std::string(300, 'H'));
}

class PrinterCommandTest : public test::ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    const char* old = getenv("QUILLON_PRINTER");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("QUILLON_PRINTER", old_.c_str(), 1);
    } else {
      unsetenv("QUILLON_PRINTER");
    }
    EXPECT_TRUE(noChildrenLeft());
    ScratchDirectory::TearDown();
  }
  void command(const char* c) { setenv("QUILLON_PRINTER", c, 1); }

  bool hadOld_ = false;
  std::string old_;
};

TEST_F(PrinterCommandTest, CommandReceivesTheBytesBrokenAtTheWidth) {
  command("cat > out.txt");
  CommandPrinter printer;
  printer.setWidth(132);
  auto job = printer.start(kStep);
  const std::string header = "\x0FPage   1       Station Log Printed\r\n";
  job->write(header, kStep);
  job->write(std::string(129, 'x') + "\r\n", kStep);
  job->write(std::string(140, 'y') + "\r\n\x0C", kStep);
  job->finish(kStep);
  EXPECT_EQ(contents("out.txt"), header + std::string(129, 'x') + "\r\n" + std::string(132, 'y') +
                                     "\r\n" + std::string(8, 'y') + "\r\n\x0C");
}

// The program holds its signals blocked outside the wait and ignores SIGPIPE; the command must
// see none of that.
TEST_F(PrinterCommandTest, CommandStartsWithNoSignalBlockedOrIgnored) {
  // Read by the shell's own builtin: a cat it started would catch the shell blocking everything
  // while it waits for that cat.
  command("while read -r l; do echo \"$l\"; done < /proc/$$/status > status.txt; cat > /dev/null");
  TerminalGuard guard(-1, -1);
  CommandPrinter printer;  // ignores SIGPIPE
  auto job = printer.start(kStep);
  job->write("line\r\n", kStep);
  job->finish(kStep);
  const std::string status = contents("status.txt");
  EXPECT_EQ(test::childSignals(status, "SigBlk"), 0u);
  EXPECT_EQ(test::childSignals(status, "SigIgn"), 0u);
}

TEST_F(PrinterCommandTest, LongJobsGetThroughThePipeWhole) {
  command("cat > out.txt");
  CommandPrinter printer;
  printer.setWidth(132);
  auto job = printer.start(kStep);
  std::string expected;
  for (int i = 0; i < 4000; ++i) {  // far more than a pipe holds
    std::string line = std::to_string(i) + std::string(120, '.') + "\r\n";
    job->write(line, kStep);
    expected += line;
  }
  job->finish(kStep);
  EXPECT_EQ(contents("out.txt"), expected);
}

TEST_F(PrinterCommandTest, FailingCommandsAreDeviceTimeOuts) {
  for (const char* c : {"exit 3", "no-such-command-xyz", "kill -9 $$", "cat >/dev/null; exit 1"}) {
    SCOPED_TRACE(c);
    command(c);
    CommandPrinter printer;
    EXPECT_EQ(failureNumber([&] {
                auto job = printer.start(kStep);
                job->write("line\r\n\x0C", kStep);
                job->finish(kStep);
              }),
              24);
    EXPECT_TRUE(noChildrenLeft());
  }
}

TEST_F(PrinterCommandTest, CommandThatGoesAwayMidJobFailsTheWriteAndIsReaped) {
  command("exit 0");
  CommandPrinter printer;  // SIGPIPE must not end the test process either
  auto job = printer.start(kStep);
  const std::string line(200, 'z');
  EXPECT_EQ(failureNumber([&] {
              for (int i = 0; i < 10000; ++i) job->write(line, kStep);
            }),
            24);
  job.reset();
}

TEST_F(PrinterCommandTest, PrinterThatStopsTakingBytesTimesOutAndIsCancelled) {
  command("sleep 600");
  CommandPrinter printer(0);
  auto job = printer.start(kStep);
  EXPECT_EQ(failureNumber([&] { job->write(std::string(1 << 20, 'p'), kStep); }), 24);
}

// Whether the process has ended: gone, or a zombie waiting for whoever adopted it. A killed
// process takes a moment to die, so this looks for a while before it says no.
bool processEnded(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = all.rfind(')');
    if (all.empty() || paren == std::string::npos || all.compare(paren + 1, 3, " Z ") == 0) {
      return true;
    }
    sched_yield();
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Commands that would hang the program or leave a process behind: one that ignores SIGTERM
// (and passes that on to what it starts), one whose own child outlives it. Whether the job ends
// in a write that stalls (the command never reads) or in the wait for the command to end, the
// wait is bounded and the whole process group is gone afterwards.
TEST_F(PrinterCommandTest, ACancelledJobEndsWithEverythingTheCommandStartedWithinItsBound) {
  struct Case {
    const char* name;
    const char* command;
    bool fillThePipe;
  } cases[] = {
      {"ignores TERM, at the end", "trap '' TERM; sleep 600 & echo $! > child.txt; wait", false},
      {"ignores TERM, never reads", "trap '' TERM; sleep 600 & echo $! > child.txt; wait", true},
      {"leaves a child, at the end", "sleep 600 & echo $! > child.txt; wait", false},
      {"leaves a child, never reads", "sleep 600 & echo $! > child.txt; wait", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("child.txt");
    command(c.command);
    CommandPrinter printer(300, 300);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(failureNumber([&] {
                auto job = printer.start(kStep);
                job->write(c.fillThePipe ? std::string(1 << 20, 'p') : std::string("line\r\n"),
                           kStep);
                job->finish(kStep);
              }),
              24);
    // Generous: the bound is the stall time-out and the grace, not a figure to measure here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    const std::string child = contents("child.txt");
    ASSERT_FALSE(child.empty()) << "the command never started its child";
    EXPECT_TRUE(processEnded(static_cast<pid_t>(std::stol(child)))) << "left running: " << child;
    EXPECT_TRUE(noChildrenLeft());
  }
}

// The shell's "not found": the job fails as any other, and the printer can say which command
// was missing. Other failures have nothing to add.
TEST_F(PrinterCommandTest, AMissingCommandIsNamedInTheAdvice) {
  struct Case {
    const char* command;
    std::string advice;
  } cases[] = {
      {"no-such-printer-xyz",
       "printer command 'no-such-printer-xyz' not found; set QUILLON_PRINTER"},
      {"exit 3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    command(c.command);
    CommandPrinter printer;
    EXPECT_EQ(failureNumber([&] {
                auto job = printer.start(kStep);
                job->write("line\r\n", kStep);
                job->finish(kStep);
              }),
              24);
    EXPECT_EQ(printer.failureAdvice(), c.advice);
  }
  // The next job starts with no advice of the last one.
  command("cat > /dev/null");
  CommandPrinter printer;
  command("no-such-printer-xyz");
  EXPECT_EQ(failureNumber([&] { printer.start(kStep)->finish(kStep); }), 24);
  command("cat > /dev/null");
  printer.start(kStep)->finish(kStep);
  EXPECT_EQ(printer.failureAdvice(), "");
}

TEST_F(PrinterCommandTest, AMissingCommandIsNamedEvenWhenItEndsBeforeTheFirstLineReachesIt) {
  // More than a pipe holds: the write can only end when the shell, which never reads, has
  // gone, so the refusal comes from the write and not from the end of the job.
  command("no-such-printer-xyz");
  CommandPrinter printer;
  auto job = printer.start(kStep);
  EXPECT_EQ(failureNumber([&] { job->write(std::string(256 * 1024, 'x'), kStep); }), 24);
  EXPECT_EQ(printer.failureAdvice(),
            "printer command 'no-such-printer-xyz' not found; set QUILLON_PRINTER");
}

TEST_F(PrinterCommandTest, AbandonedJobLeavesNoProcessBehind) {
  command("cat > out.txt");
  CommandPrinter printer;
  auto job = printer.start(kStep);
  job->write("half a page", kStep);
  job.reset();  // TearDown checks that nothing is left
}

TEST_F(PrinterCommandTest, CommandOutputNeverReachesOurTerminal) {
  command("echo to-stdout; echo to-stderr >&2; cat > out.txt");
  // Stand-ins for the terminal, to catch anything the command writes there.
  const int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
  const int capture = ::open("screen.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(capture, 0);
  dup2(capture, STDOUT_FILENO);
  dup2(capture, STDERR_FILENO);
  {
    CommandPrinter printer;
    auto job = printer.start(kStep);
    job->write("x", kStep);
    job->finish(kStep);
  }
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  ::close(capture);
  EXPECT_EQ(contents("screen.txt"), "");
  EXPECT_EQ(contents("out.txt"), "x");
}

TEST(PrinterCommandChoice, UnsetOrEmptyMeansLp) {
  EXPECT_EQ(CommandPrinter::commandFrom(nullptr), "lp");
  EXPECT_EQ(CommandPrinter::commandFrom(""), "lp");
  EXPECT_EQ(CommandPrinter::commandFrom("lpr -P dot"), "lpr -P dot");
}

}  // namespace
}  // namespace quillon
