// Leaving the real program: the save question and its answers, saving into a directory or onto
// a disk that refuses the file, and the command shell.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

// What a first run saves: the settings of an empty file, IC-735 at catalog entry 5.
constexpr std::string_view kFirstRunConfig =
    "4,\"Version 3.1a\"\r\n"
    "0,0,0,0,\"\",\"<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc\"\r\n"
    "5,\"<- Initial Radio Choice\"\r\n"
    "1,\"<-- Initial COM port\"\r\n"
    "2,\"<-- Initial Scan Delay\"\r\n"
    "0,\"<- Number of programmed scanned channels, channel #'s follow:\"\r\n";

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// Starts a first run (no CONFIG.QLN) and asks to leave.
void firstRunToSaveQuestion(Harness& h) {
  h.startSim();
  h.startQuillon();
  waitForMainMenu(h);
  h.type(keys::kF9);
  ASSERT_TRUE(h.waitForText(21, 1, kSaveQuestion)) << h.screenText();
}

TEST(SaveQuestion, AnEmptyAnswerAsksAgainOnAClearedScreen) {
  Harness h;
  firstRunToSaveQuestion(h);
  const int beepsAtFirstAsking = h.screen().beeps();

  // Neither y nor n: asked again, on a screen cleared of the answer.
  h.type("q");
  ASSERT_TRUE(h.waitForText(21, 59, "q")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(21, 1, std::string(kSaveQuestion) + "  ")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitUntil([&] { return h.screen().beeps() >= beepsAtFirstAsking + 2; }))
      << "each asking beeps";
  // Row 1 may carry the clock refresh; row 25 is the soft-key line.
  for (int row = 2; row < kRows; ++row) {
    if (row == 21) continue;
    EXPECT_EQ(h.text(row, 1, kCols), std::string(kCols, ' ')) << "row " << row;
  }
  EXPECT_EQ(h.text(21, 1, 58), kSaveQuestion);

  h.type("n");
  h.type(keys::kEnter);
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  expectTerminalRestored(h);
  EXPECT_FALSE(h.readFile("CONFIG.QLN"));
}

TEST(SaveQuestion, AnswersStartingWithYSaveAndWithNLeaveWithoutAFile) {
  struct Case {
    const char* answer;
    bool saved;
  };
  for (const Case& c : {Case{"no", false}, Case{"N", false}, Case{"yes", true}, Case{"Y", true}}) {
    SCOPED_TRACE(c.answer);
    Harness h;
    firstRunToSaveQuestion(h);
    h.type(c.answer);
    h.type(keys::kEnter);
    EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
    expectTerminalRestored(h);
    if (c.saved) {
      EXPECT_EQ(h.readFile("CONFIG.QLN"), kFirstRunConfig);
    } else {
      EXPECT_FALSE(h.readFile("CONFIG.QLN"));
    }
    EXPECT_EQ(filesIn(h.dir()).size(), c.saved ? 1u : 0u);
  }
}

// CONFIG.QLN as a link to a file not made yet: the save makes the file the link names. A link
// into a directory that is not there is refused, and the changed settings are kept beside it.
TEST(SaveThroughALink, MakesTheFileALinkNamesAndKeepsTheChangesWhereItCannot) {
  struct Case {
    const char* target;
    bool saved;
  };
  for (const Case& c : {Case{"books/station.qln", true}, Case{"nowhere/station.qln", false}}) {
    SCOPED_TRACE(c.target);
    Harness h;
    ASSERT_EQ(::mkdir((h.dir() + "/books").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(c.target, (h.dir() + "/CONFIG.QLN").c_str()), 0);
    h.startSim({"--address", "auto", "--fast"});
    h.startQuillon();
    waitForMainMenu(h);
    h.type("r");
    ASSERT_TRUE(h.waitForTextAnywhere("Input Menu Choice: ")) << h.screenText();
    h.type("8\r");
    ASSERT_TRUE(h.waitForTextAnywhere("IC-751A ]")) << h.screenText();
    h.type(keys::kF9);
    ASSERT_TRUE(h.waitForText(21, 1, kSaveQuestion)) << h.screenText();
    h.type("y\r");
    if (!c.saved) {
      ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
      EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  75 at PC Counter ");
      h.type(keys::kEnter);
    }
    EXPECT_EQ(h.waitForExit(), c.saved ? 0 : 1) << h.screenText();
    EXPECT_TRUE(std::filesystem::is_symlink(h.dir() + "/CONFIG.QLN"));
    std::optional<std::string> kept;
    for (const std::string& name : filesIn(h.dir())) {
      if (name.rfind("CONFIG.QLN.unsaved-", 0) == 0) kept = h.readFile(name);
    }
    const std::optional<std::string> written = c.saved ? h.readFile(c.target) : kept;
    ASSERT_TRUE(written) << h.screenText();
    EXPECT_NE(written->find("\r\n8,\"<- Initial Radio Choice\"\r\n"), std::string::npos)
        << *written;
    EXPECT_EQ(kept.has_value(), !c.saved);
    EXPECT_FALSE(std::filesystem::exists(h.dir() + "/nowhere"));
  }
}

// A run with a configuration that then changes the radio, so that leaving offers to save.
void changedRunToSaveQuestion(Harness& h, QuillonOptions options) {
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  h.startSim({"--address", "1C", "--fast"});
  h.startQuillon(std::move(options));
  skipClockPrompts(h);
  waitForMainMenu(h);
  h.type("r");
  ASSERT_TRUE(h.waitForTextAnywhere("Input Menu Choice: ")) << h.screenText();
  h.type("5");
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-735 ]")) << h.screenText();
  h.type(keys::kF9);
  ASSERT_TRUE(h.waitForText(21, 1, kSaveQuestion)) << h.screenText();
}

// The current directory and CONFIG.QLN both read-only: a writable CONFIG.QLN in a read-only
// directory is rewritten where it stands, so both must refuse for the save to fail, whoever
// runs it.
void makeReadOnly(Harness& h) {
  ASSERT_EQ(::chmod((h.dir() + "/CONFIG.QLN").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(h.dir().c_str(), 0555), 0);
}
void makeWritable(Harness& h) {
  ::chmod(h.dir().c_str(), 0700);
  ::chmod((h.dir() + "/CONFIG.QLN").c_str(), 0644);
}

// Saving fails: the fatal report names the failure, and the old file is still there, whole.
void expectSaveRefused(Harness& h, std::string_view number) {
  h.type("y");
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR " + std::string(number) + " at PC Counter ");
  EXPECT_EQ(h.bg(1, 1), 12);
  h.type(keys::kEnter);
  EXPECT_EQ(h.waitForExit(), 1) << h.screenText();
  expectTerminalRestored(h);
  EXPECT_NE(flowText(h).find("quillon: FATAL ERROR " + std::string(number) + " at PC Counter "),
            std::string::npos)
      << "the report is not on standard error\n"
      << h.screenText();
  EXPECT_EQ(h.readFile("CONFIG.QLN"), kConfigIc751a);
  EXPECT_EQ(filesIn(h.dir()), std::set<std::string>{"CONFIG.QLN"}) << "a half-written file left";
}

TEST(SaveFailure, AReadOnlyDirectoryIsReportedAndKeepsTheOldFile) {
  Harness h;
  QuillonOptions options;
  if (::geteuid() == 0) {
    // Root writes anywhere: run the program as an ordinary user instead.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
    options.user = {nobody->pw_uid, nobody->pw_gid};
  }
  changedRunToSaveQuestion(h, options);
  ASSERT_NO_FATAL_FAILURE(makeReadOnly(h));
  expectSaveRefused(h, " 70");
  makeWritable(h);
}

TEST(SaveFailure, AFullDiskIsReportedAndKeepsTheOldFile) {
  Harness h;
  QuillonOptions options;
  options.fileSizeLimit = 0;  // every byte written to a file is refused, as on a full disk
  changedRunToSaveQuestion(h, options);
  expectSaveRefused(h, " 61");
  // Nowhere else takes them either, and the operator is not told otherwise.
  EXPECT_TRUE(h.waitForTextAnywhere("quillon: the unsaved memories and settings could not be kept"))
      << h.screenText();
}

// A save refused by a read-only directory ends with the fatal report, and the changed settings
// are kept in the home directory instead or, when that may not be written either, in the
// temporary directory. The line after the run says where.
TEST(SaveFailure, TheChangedSettingsAreKeptWhereTheyCanBe) {
  struct Case {
    const char* keptIn;
    bool homeWritable;
  };
  for (const Case& c : {Case{"home", true}, Case{"tmp", false}}) {
    SCOPED_TRACE(c.keptIn);
    Harness h;
    QuillonOptions options;
    std::optional<std::pair<uid_t, gid_t>> owner;
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
      owner = {nobody->pw_uid, nobody->pw_gid};
      options.user = owner;
    }
    const std::string home = h.dir() + "/home", tmp = h.dir() + "/tmp";
    for (const std::string& d : {home, tmp}) {
      ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
      if (owner) {
        ASSERT_EQ(::chown(d.c_str(), owner->first, owner->second), 0);
      }
    }
    if (!c.homeWritable) {
      ASSERT_EQ(::chmod(home.c_str(), 0555), 0);
    }
    options.env = {{"HOME", home}, {"TMPDIR", tmp}};
    changedRunToSaveQuestion(h, options);
    ASSERT_NO_FATAL_FAILURE(makeReadOnly(h));
    h.type("y");
    h.type(keys::kEnter);
    ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
    EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  70 at PC Counter ");
    h.type(keys::kEnter);
    EXPECT_EQ(h.waitForExit(), 1) << h.screenText();
    makeWritable(h);
    ::chmod(home.c_str(), 0755);

    EXPECT_EQ(h.readFile("CONFIG.QLN"), kConfigIc751a);
    const std::string keptDir = h.dir() + "/" + c.keptIn;
    const std::set<std::string> kept = filesIn(keptDir);
    ASSERT_EQ(kept.size(), 1u) << h.screenText();
    const std::string name = *kept.begin();
    EXPECT_EQ(name.rfind("CONFIG.QLN.unsaved-", 0), 0u) << name;
    std::optional<std::string> content = h.readFile(std::string(c.keptIn) + "/" + name);
    ASSERT_TRUE(content);
    // The radio chosen in the run, not the one of the old file.
    EXPECT_NE(content->find("\r\n5,\"<- Initial Radio Choice\"\r\n"), std::string::npos)
        << *content;
    EXPECT_NE(flowText(h).find("quillon: the unsaved memories and settings are in " + keptDir +
                               "/" + name + " (the current directory could not take them)"),
              std::string::npos)
        << h.screenText();
  }
}

constexpr std::string_view kShellNotice = "Type EXIT at DOS Prompt to return to Quillon";
constexpr std::string_view kShellPrompt = "QSHELL$ ";

TEST(CommandShell, ExitReturnsToTheFullMainScreenAndShowsWhatTheRadioSentMeanwhile) {
  Harness h;
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  h.startSim({"--address", "1C", "--fast"});
  QuillonOptions options;
  options.shell = "/bin/sh";
  options.env = {{"PS1", std::string(kShellPrompt)}, {"ENV", ""}};
  h.startQuillon(options);
  skipClockPrompts(h);
  waitForMainMenu(h);
  // Band edges first: frequency reports count only within them.
  h.type("b");
  ASSERT_TRUE(h.waitUntil([&] { return h.text(1, 43, 36).find("mHZ to") != std::string::npos; }))
      << h.screenText();

  h.type("d");
  ASSERT_TRUE(h.waitForTextAnywhere(kShellPrompt)) << h.screenText();
  // The operator reads the notice while the interpreter runs, not only for the moment before.
  EXPECT_TRUE(h.waitForTextAnywhere(kShellNotice, Ms{0}))
      << "the notice is gone from the screen the shell runs on\n"
      << h.screenText();
  // On a cleared screen: the notice heads it, nothing of the terminal's earlier lines above.
  EXPECT_EQ(h.text(1, 1, static_cast<int>(kShellNotice.size())), kShellNotice) << h.screenText();
  EXPECT_EQ(h.text(25, 1, 7), std::string(7, ' ')) << "soft-key line hidden in the shell";
  // The radio goes on talking while the shell runs.
  ASSERT_EQ(h.sim("dial 14.3"), "ok");
  // The interpreter has the terminal in line mode, echo included.
  h.type("echo marker-$((6*7))\r");
  ASSERT_TRUE(h.waitForTextAnywhere("marker-42")) << h.screenText();

  h.type("exit\r");
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  EXPECT_TRUE(h.waitForText(25, 1, "1 LSB ")) << h.screenText();
  EXPECT_TRUE(h.waitForText(1, 43, "   14.30000 mHZ")) << h.screenText();
  EXPECT_TRUE(h.waitForTextAnywhere("[ MAIN MENU *IC-751A ]")) << h.screenText();

  // Still in charge: keys work and the radio answers.
  ASSERT_EQ(h.sim("log on"), "ok");
  h.type("0");
  EXPECT_TRUE(h.waitForHeard("FEFE1CE003FD")) << h.screenText();
  h.type(keys::kF9);
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  expectTerminalRestored(h);
}

// The operator's SHELL is the one meant; when it cannot be run, /bin/sh is not started in its
// place: the main screen comes back with the program in charge of the terminal again, its key
// bindings on and its port working.
TEST(CommandShell, AnInterpreterThatCannotBeRunRedrawsTheMainScreenWithoutStartingAnother) {
  struct Case {
    const char* what;
    std::string shell;  // relative to the current directory when not absolute
    bool hideBinSh;
  } cases[] = {
      {"a missing file", "/nonexistent/sh", false},
      {"a file without execute permission", "plain-sh", false},
      {"a directory", ".", false},
      {"SHELL empty and no /bin/sh", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.hideBinSh && !Harness::canHidePaths()) {
      std::cout << "skipped " << c.what << ": cannot hide /bin/sh here (needs root)\n";
      continue;
    }
    Harness h;
    h.writeFile("plain-sh", "#!/bin/sh\n");
    h.startSim({"--address", "auto", "--fast"});
    QuillonOptions options;
    options.shell = c.shell.empty() || c.shell.front() == '/' ? c.shell : h.dir() + "/" + c.shell;
    if (c.hideBinSh) options.hiddenPaths = {"/bin/sh"};  // there, but no program
    options.env = {{"PS1", std::string(kShellPrompt)}, {"ENV", ""}};
    h.startQuillon(options);
    waitForMainMenu(h);
    const termios programModes = h.terminalModes();
    h.type("d");
    ASSERT_TRUE(h.waitForTextAnywhere(kShellNotice)) << h.screenText();
    ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
    EXPECT_TRUE(h.waitForText(25, 1, "1 LSB ")) << h.screenText();
    EXPECT_TRUE(h.screen().altScreen()) << "the program's screen was not taken back";
    const termios modes = h.terminalModes();
    EXPECT_EQ(modes.c_lflag, programModes.c_lflag) << "the terminal is left in the shell's modes";
    EXPECT_EQ(modes.c_iflag, programModes.c_iflag);
    EXPECT_EQ(modes.c_cc[VMIN], programModes.c_cc[VMIN]);

    // Single keys reach the program, not a shell reading lines.
    ASSERT_EQ(h.sim("log on"), "ok");
    h.type("0");
    EXPECT_TRUE(h.waitForHeard("FEFE04E003FD")) << h.screenText();
    EXPECT_FALSE(h.waitForTextAnywhere(kShellPrompt, Ms{0})) << h.screenText();
    h.type(keys::kF9);
    ASSERT_TRUE(h.waitForText(21, 1, kSaveQuestion)) << h.screenText();
    h.type("n");
    h.type(keys::kEnter);
    EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
    expectTerminalRestored(h);
  }
}

}  // namespace
}  // namespace e2e
