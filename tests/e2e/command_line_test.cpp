// The command line of the three programs as users of other tools try it: --help and --version
// (and -h, -V) answer on standard output and end with 0 before the terminal is touched; every
// other argument is refused.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace e2e {
namespace {

// What one run of a program left behind. The run function fills it and the tests judge it. The
// defaults are values no test accepts, so a run that could not get its terminal or pipes fails on
// the status instead of passing as a quiet success.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string terminal;  // what reached the terminal the program was started in
  bool modesKept = false;
};

// Reads until end of file or an error other than EINTR. On a non-blocking descriptor that error is
// EAGAIN once nothing is left, so the same loop serves the pipes and the terminal.
std::string drain(int fd) {
  std::string all;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      all.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return all;
    }
  }
}

// Compared member by member, because a memcmp of the whole struct would also compare its padding
// bytes.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs the program with its input on a terminal of its own and its two outputs on pipes, with
// these variables added to the environment.
Outcome run(const std::string& program, std::vector<std::string> args,
            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  Outcome o;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kCols;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return o;
  termios before{};
  ::tcgetattr(slave, &before);
  // The close-on-exec flag shuts the child's spare copies of the pipe ends at execv. The copies
  // dup2 makes do not inherit the flag, so the program keeps its two outputs.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return o;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  // args is taken by value, so these pointers are writable, as execv's signature asks, and stay
  // valid until the fork.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // Set in the child only, so one case's variables never reach the test process or the next
    // case. The 1 replaces a value already inherited.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The texts are far smaller than a pipe holds: the program never waits for us.
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // A normal exit gives its own code, and a signal gives 128 plus its number, so an abort (6)
  // reads as 134. A program that could not be started shows as the 127 of the child's _exit.
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // The program has ended and the parent closed its own write ends, so both pipes run to end of
  // file here.
  o.out = drain(out[0]);
  o.err = drain(err[0]);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  // The slave side is still open, for the modes to be read from it below, so the master gives no
  // end of file. Without O_NONBLOCK this read would hang when the program wrote nothing to the
  // terminal.
  o.terminal = drain(master);
  termios after{};
  ::tcgetattr(slave, &after);
  o.modesKept = sameModes(before, after);
  for (int fd : {out[0], err[0], master, slave}) ::close(fd);
  return o;
}

// The name is the word expected at the start of the version line and after "usage: ". The path is
// the binary that is run.
struct Program {
  const char* name;
  const char* path;
};

const Program kPrograms[] = {
    {"quillon", QUILLON_BIN}, {"simradio", SIMRADIO_BIN}, {"quillon-adif", ADIF_BIN}};

// Fixture for the cases that run once per program. The plain TEST cases below share its name but
// take no parameter and run once, for quillon alone.
class CommandLine : public ::testing::TestWithParam<Program> {};

TEST_P(CommandLine, HelpAndVersionAnswerOnStandardOutputAndLeaveTheTerminalAlone) {
  const Program p = GetParam();
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const Outcome o = run(p.path, {help});
    EXPECT_EQ(o.status, 0) << o.err;
    // rfind with position 0 can match only at the very start, so this is a starts-with check.
    EXPECT_EQ(o.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "escape sequences in the help";
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.terminal, "");
    EXPECT_TRUE(o.modesKept);
  }
  std::string version;
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    const Outcome o = run(p.path, {flag});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind(std::string(p.name) + " " + QUILLON_VERSION, 0), 0u) << o.out;
    EXPECT_EQ(o.out.back(), '\n');
    // The first newline must also be the last character: in a text of 14 characters it has to be
    // found at 13.
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line";
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.terminal, "");
    EXPECT_TRUE(o.modesKept);
    // Empty on the first pass, so the comparison happens on the second, when the long form's text
    // is known.
    if (!version.empty()) {
      EXPECT_EQ(o.out, version) << "the short and the long form differ";
    }
    version = o.out;
  }
}

TEST_P(CommandLine, AnyOtherArgumentIsRefusedWithoutTouchingTheTerminal) {
  const Program p = GetParam();
  // Near misses of the accepted flags: a longer word that starts like one, an unknown letter, two
  // short flags run together, and a bare double dash.
  const std::vector<std::vector<std::string>> refused = {{"--helpme"}, {"-x"}, {"-hV"}, {"--"}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const Outcome o = run(p.path, args);
    EXPECT_EQ(o.status, 2) << o.out << o.err;
    EXPECT_NE(o.err, "");
    EXPECT_EQ(o.terminal, "");
    EXPECT_TRUE(o.modesKept);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so quillon-adif becomes quillon_adif.
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(CommandLine, QuillonRefusesEveryArgumentButHelpAndVersionAsBefore) {
  // The last two show that an accepted flag counts only when it stands alone. The empty output
  // checked below proves that no version or help text was printed before the refusal.
  const std::vector<std::vector<std::string>> refused = {
      {"CONFIG.QLN"}, {"--com1=/dev/ttyUSB0"}, {"--version", "extra"}, {"--help", "-h"}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args.front());
    const Outcome o = run(QUILLON_BIN, args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "quillon takes no arguments; it works on the files of the current directory\n");
  }
}

// A radio or a line speed that names nothing ends the program before it takes the terminal, with
// one line that names the variable.
TEST(CommandLine, QuillonRefusesARadioOrALineSpeedThatNamesNothing) {
  const std::pair<const char*, const char*> refused[] = {
      {"QUILLON_RADIO", "IC-7301"}, {"QUILLON_RADIO", "7300"},    {"QUILLON_RADIO", "0x100"},
      {"QUILLON_RADIO", "E0"},      {"QUILLON_RADIO", "00h"},     {"QUILLON_RADIO", "FD"},
      {"QUILLON_RADIO", "IC 7300"}, {"QUILLON_RADIO", "\x1b[2J"}, {"QUILLON_BAUD", "1201"},
      {"QUILLON_BAUD", "fast"},     {"QUILLON_BAUD", "9600 "},    {"QUILLON_BAUD", "230400"},
  };
  for (const auto& [name, value] : refused) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    const Outcome o = run(QUILLON_BIN, {}, {{name, value}});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err.rfind(std::string("quillon: ") + name + "=", 0), 0u) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line";
    // One of the values is itself an escape sequence, so the message may not repeat it raw, or it
    // would act on the user's screen.
    EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(o.terminal, "");
    EXPECT_TRUE(o.modesKept);
  }
}

TEST(CommandLine, QuillonHelpListsEveryRadioWithItsAddress) {
  const Outcome o = run(QUILLON_BIN, {"--help"});
  ASSERT_EQ(o.status, 0);
  for (const char* radio :
       {"IC-275A/E/H 10", "IC-735 04", "IC-751A 1C", "IC-R71A/E/D 1A", "IC-7300 94", "IC-705 A4",
        "IC-9700 A2", "IC-7610 98", "IC-7100 88", "IC-R8600 96"}) {
    // The leading space ties the match to the start of the radio's name, and exactly one space
    // must stand between name and address.
    EXPECT_NE(o.out.find(std::string(" ") + radio), std::string::npos) << radio << "\n" << o.out;
  }
}

// A file that cannot be opened gives an empty string, which the callers notice when its section
// heading is not found.
std::string readSource(const std::string& name) {
  std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The help, the README's table and the manual page name the same variables: a variable the
// program gains is not missing from one of them.
TEST(CommandLine, QuillonHelpListsTheVariablesOfTheReadmeAndTheManualPage) {
  const std::string readme = readSource("README.md");
  const size_t section = readme.find("\n## Environment\n");
  ASSERT_NE(section, std::string::npos);
  // The search for the next heading starts one character on, or it would find this one again. If
  // no heading follows, the huge length is cut by substr to the end of the file.
  const std::string table = readme.substr(section, readme.find("\n## ", section + 1) - section);
  std::vector<std::string> names;
  // Matches the start of a table row such as "| `QUILLON_BAUD` |" and captures the name. It stops
  // before the row's newline, which the next row's match needs.
  const std::regex row(R"(\n\| `([A-Z][A-Z0-9_]*)` \|)");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  // Keeps the loop below from passing with nothing to check if the table's layout changes.
  ASSERT_GE(names.size(), 2u) << table;

  const std::string page = readSource("man/quillon.1");
  const size_t env = page.find("\n.SH ENVIRONMENT\n");
  ASSERT_NE(env, std::string::npos);
  const std::string pageEnv = page.substr(env, page.find("\n.SH ", env + 1) - env);

  const Outcome o = run(QUILLON_BIN, {"--help"});
  ASSERT_EQ(o.status, 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The space after the name keeps a longer variable that begins the same from standing in for
    // it.
    EXPECT_NE(o.out.find("\n  " + name + " "), std::string::npos) << o.out;
    // The name must stand on a .B or .BR line as a whole word. It holds only capitals, digits and
    // underscores, so it can go into the pattern unescaped.
    EXPECT_TRUE(
        std::regex_search(pageEnv, std::regex("\n\\.BR? ([^\n]*[ \"])?" + name + "[ \n,\"]")))
        << "not in the ENVIRONMENT of quillon(1)";
  }
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace e2e
