// The command trace and the failure handler of the real program: the monitor file, the fatal
// and abort reports, a serial device that goes away, and the terminal after every kind of end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/replug_bench.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t eol; (eol = text.find("\r\n", from)) != std::string::npos; from = eol + 2)
    lines.push_back(text.substr(from, eol - from));
  if (from < text.size()) lines.push_back(text.substr(from));  // an unterminated rest
  return lines;
}

int heartsOnRow3(const Harness& h) {
  int n = 0;
  while (n < kCols && h.glyph(3, n + 1) == kHeart) ++n;
  return n;
}

TEST(MonitorTrace, FrequencyReadIsTracedToTheFileAndOnRowsTwoAndThree) {
  Harness h;
  h.startSim({"--address", "1C", "--fast"});
  // The IC-751A covers 0.1 to 30 MHz; the broadcast goes nowhere, the port is not open yet.
  ASSERT_EQ(h.sim("dial 14.55"), "ok");
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  h.startQuillon();
  skipClockPrompts(h);
  waitForMainMenu(h);
  ASSERT_TRUE(h.waitForTextAnywhere("[ MAIN MENU *IC-751A ]")) << h.screenText();
  ASSERT_EQ(h.sim("log on"), "ok");

  // Monitoring on, then any other key: a frequency read and a mode read.
  h.type("x");
  h.type("0");
  ASSERT_TRUE(h.waitForHeard("FEFE1CE003FD")) << h.screenText();
  ASSERT_TRUE(h.waitForHeard("FEFE1CE004FD")) << h.screenText();
  // The mode reply is the last frame of the exchange; once it is on row 2 all is traced. Row
  // 3 then shows the time of sending, and from column 10 the time of the reception.
  const std::regex sentAndReceived(R"(\d\d:\d\d:\d\d \d\d:\d\d:\d\d)");
  EXPECT_TRUE(h.waitUntil([&] {
    return h.text(2, 1, 44).find("041CE0FEFE (") != std::string::npos &&
           std::regex_match(h.text(3, 1, 17), sentAndReceived);
  })) << h.screenText();
  EXPECT_TRUE(h.firstSeen(2, 1, "0014550000031CE0FEFE ( 20 )")) << h.screenText();

  h.type(keys::kF9);  // nothing changed: no question
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  expectTerminalRestored(h);

  std::optional<std::string> monitor = h.readFile("MONITOR.QLN");
  ASSERT_TRUE(monitor);
  ASSERT_TRUE(monitor->ends_with("\r\n"));
  std::vector<std::string> lines = crlfLines(*monitor);
  ASSERT_GE(lines.size(), 11u) << *monitor;
  const std::string separator(26, '=');
  EXPECT_EQ(lines[0], separator);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d-\d\d-\d{4}    \d\d:\d\d:\d\d)")))
      << lines[1];
  EXPECT_EQ(lines[2], separator);
  EXPECT_EQ(lines[3], "------> Frequency Read");
  EXPECT_EQ(lines[4], "----------> FEFE1CE003FD");
  EXPECT_EQ(lines[5], "<------ 03E01CFEFE");
  EXPECT_EQ(lines[6], "<------ 0014550000031CE0FEFE");
  EXPECT_EQ(lines[7], "------> Mode Read");
  EXPECT_EQ(lines[8], "----------> FEFE1CE004FD");
  EXPECT_EQ(lines[9], "<------ 04E01CFEFE");
  EXPECT_TRUE(std::regex_match(lines[10], std::regex("<------ [0-9A-F]+041CE0FEFE"))) << lines[10];
  EXPECT_EQ(lines.size(), 11u) << *monitor;
}

// At the main menu of the IC-751A with monitoring on and a frequency read sent: the time of
// sending on row 3 shows monitoring is on.
void startMonitoring(Harness& h) {
  h.startSim({"--address", "1C", "--fast"});
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  h.startQuillon();
  skipClockPrompts(h);
  waitForMainMenu(h);
  ASSERT_TRUE(h.waitForText(3, 29, "[ MAIN MENU *IC-751A ]")) << h.screenText();
  h.type("x");
  h.type("0");
  ASSERT_TRUE(h.waitUntil([&] {
    return std::regex_match(h.text(3, 1, 8), std::regex(R"(\d\d:\d\d:\d\d)"));
  })) << h.screenText();
}

TEST(MonitorTrace, ALongReceivedTextIsCutAtTheEndOfRowTwoAndKeptWholeInTheFile) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startMonitoring(h));

  // 60 bytes and an end byte: a text of 120 characters, newest byte first.
  std::string bytes, text;
  for (int b = 1; b <= 60; ++b) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    bytes += std::string(hex) + " ";
    text.insert(0, hex);
  }
  ASSERT_EQ(h.sim("noise " + bytes + "FD"), "ok");
  ASSERT_TRUE(h.waitForText(2, 1, text.substr(0, 80))) << h.screenText();
  EXPECT_EQ(h.text(3, 29, 22), "[ MAIN MENU *IC-751A ]") << h.screenText();

  h.type(keys::kF9);
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  std::optional<std::string> monitor = h.readFile("MONITOR.QLN");
  ASSERT_TRUE(monitor);
  EXPECT_NE(monitor->find("\r\n<------ " + text + "\r\n"), std::string::npos) << *monitor;
}

// Frames that arrive together are written to the file together, and all of them are in it while
// the program waits for the next key: nothing is held back for a later wake-up.
TEST(MonitorTrace, ABurstOfBroadcastsIsInTheFileWhileTheProgramWaits) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startMonitoring(h));
  ASSERT_TRUE(h.waitForQuietBus(Ms{300}));

  // Twelve transceive broadcasts of 14.000 00 to 14.000 11 MHz in one write to the bus.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    char frame[64], text[32];
    std::snprintf(frame, sizeof frame, "FE FE 00 1C 00 %02d 00 00 14 00 FD ", i);
    std::snprintf(text, sizeof text, "00140000%02d001C00FEFE", i);
    bytes += frame;
    expected.push_back(std::string("<------ ") + text);
  }
  ASSERT_EQ(h.sim("raw " + bytes), "ok");
  ASSERT_TRUE(h.waitForText(2, 1, expected.back().substr(8) + " ( 20 )")) << h.screenText();

  // Still running and waiting for a key, well before the 10-second clock would wake it.
  EXPECT_TRUE(h.waitUntil(
      [&] {
        const std::vector<std::string> lines = crlfLines(h.readFile("MONITOR.QLN").value_or(""));
        return lines.size() >= expected.size() &&
               std::equal(expected.begin(), expected.end(), lines.end() - expected.size());
      },
      Ms{1000}))
      << h.readFile("MONITOR.QLN").value_or("");
  h.type(keys::kF9);
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
}

TEST(FatalReport, AnHourOf25AtTheStartUpPromptEndsTheProgramWithError5) {
  Harness h;
  h.startSim();
  h.writeFile("CONFIG.QLN", "");  // an empty file: the prompts are shown
  h.startQuillon();
  ASSERT_TRUE(h.waitForTextAnywhere("Time HH:MM:SS (UTC): ? ")) << h.screenText();
  h.type("25");
  h.type(keys::kEnter);

  // The prompt comes last; the report is whole once it is shown.
  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR   5 at PC Counter ");
  EXPECT_TRUE(std::regex_match(h.text(1, 31, 6), std::regex(" *[0-9]+"))) << h.screenText();
  EXPECT_EQ(h.fg(1, 1), 15);
  EXPECT_EQ(h.bg(1, 1), 12);
  EXPECT_EQ(h.bg(12, 40), 12) << "the whole screen is cleared in light red";
  EXPECT_GE(h.screen().beeps(), 2);
  // Nothing ends before the operator has read the report.
  EXPECT_FALSE(h.waitForExit(Ms{300}));

  h.type(keys::kEnter);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1);
  expectTerminalRestored(h);
  EXPECT_EQ(h.readFile("CONFIG.QLN"), "");
}

// A USB interface pulled out while the program runs: the read after the hang-up is an I/O
// error, which is absorbed (and recorded in the monitor file); the port step then finds no
// device and ends the program with the fatal report.
TEST(DeviceGone, AnUnpluggedInterfaceEndsWithTheFatalReportAndATerminalIntact) {
  Harness h;
  h.startSim({"--address", "auto", "--fast"});
  ASSERT_EQ(h.sim("log on"), "ok");
  // The port is reached through a link, removed with the device: a pseudo-terminal number freed
  // by the hang-up may be taken by another program at once, and must not be found again.
  const std::string link = h.dir() + "/com1";
  ASSERT_EQ(::symlink(h.simPty().c_str(), link.c_str()), 0);
  QuillonOptions options;
  options.com1 = link;
  h.startQuillon(options);
  waitForMainMenu(h);
  h.type("x");
  h.type("0");
  ASSERT_TRUE(h.waitForHeard("FEFE04E004FD")) << h.screenText();

  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(h.sim("hangup"), "ok");
  ASSERT_TRUE(h.waitForText(12, 12, "Opening COM port  1")) << h.screenText();
  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  68 at PC Counter ");
  EXPECT_EQ(h.bg(1, 1), 12);
  // Not "no such device": the one that was there went away, and plugging it back will do.
  const std::string gone = "The serial device " + link +
                           " went away; plug the interface back in and start the program again";
  EXPECT_EQ(h.text(4, 1, 30), gone.substr(0, 30)) << h.screenText();
  h.type(keys::kEnter);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1) << "ended by the report, not by a crash";
  expectTerminalRestored(h);
  // The run began without a configuration and offers a save, but nothing was changed in it:
  // there is nothing of the operator's to keep.
  for (const auto& entry : std::filesystem::directory_iterator(h.dir())) {
    EXPECT_NE(entry.path().filename().string().rfind("CONFIG.QLN.unsaved-", 0), 0u) << entry.path();
  }
  EXPECT_FALSE(h.firstSeenAnywhere("the unsaved memories")) << h.screenText();
  std::string all;
  for (int r = 1; r <= kRows; ++r) all += h.text(r, 1, kCols);
  EXPECT_NE(all.find("quillon: " + gone), std::string::npos) << h.screenText();

  std::optional<std::string> monitor = h.readFile("MONITOR.QLN");
  ASSERT_TRUE(monitor);
  std::vector<std::string> lines = crlfLines(*monitor);
  ASSERT_GE(lines.size(), 3u);
  const std::string separator(26, '=');
  EXPECT_EQ(lines[lines.size() - 3], separator) << *monitor;
  EXPECT_TRUE(std::regex_match(lines[lines.size() - 2],
                               std::regex("ERROR 57: Device error at PC counter [ 0-9]{6}")))
      << *monitor;
  EXPECT_EQ(lines.back(), separator) << *monitor;
}

// Another program's pseudo-terminal: the test opens new ones until the system gives it the number
// (the /dev/pts path) `wanted` had. The system gives the lowest free number, so those below it
// are kept, a bounded few.
class PtyTaker {
 public:
  explicit PtyTaker(std::string wanted) : wanted_(std::move(wanted)) {}
  ~PtyTaker() {
    for (int fd : fds_) ::close(fd);
  }
  PtyTaker(const PtyTaker&) = delete;
  PtyTaker& operator=(const PtyTaker&) = delete;
  // One attempt; true once the number is ours.
  bool take() {
    if (master_ >= 0) return true;
    if (fds_.size() >= 2 * kMaxKept) return false;
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return false;
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    const std::string name = ::ttyname(s);
    if (name == wanted_ || number(name) < number(wanted_)) {
      fds_.push_back(m);
      fds_.push_back(s);
      if (name == wanted_) {
        ::fcntl(m, F_SETFL, O_NONBLOCK);
        master_ = m;
      }
      return master_ >= 0;
    }
    ::close(m);
    ::close(s);
    return false;
  }
  bool taken() const { return master_ >= 0; }
  // Every byte written to the taken terminal so far.
  std::string written() {
    char buf[256];
    for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) written_.append(buf, n);
    return written_;
  }

 private:
  static constexpr size_t kMaxKept = 32;
  static long number(const std::string& path) {
    return std::strtol(path.c_str() + path.find_last_of('/') + 1, nullptr, 10);
  }

  std::string wanted_;
  std::vector<int> fds_;
  int master_ = -1;
  std::string written_;
};

bool opens(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (std::filesystem::read_symlink(fd.path(), ec) == path) return true;
  }
  return false;
}

// The radio's pseudo-terminal closes and its number is wanted by another program at once: the
// reopen must not take that program's terminal for the radio's.
TEST(DeviceGone, AClosedPseudoTerminalsNumberGivenToAnotherProgramIsNotTakenOver) {
  Harness h;
  h.startSim({"--address", "auto", "--fast"});
  ASSERT_EQ(h.sim("log on"), "ok");
  const std::string pty = h.simPty();
  h.startQuillon();
  waitForMainMenu(h);
  h.type("0");
  ASSERT_TRUE(h.waitForHeard("FEFE04E004FD")) << h.screenText();

  PtyTaker other(pty);
  ASSERT_EQ(h.sim("hangup"), "ok");
  // Trying for the number at every change on the screen, through the recovery's pause.
  ASSERT_TRUE(h.waitUntil([&] {
    other.take();
    return h.text(2, 1, 23) == "Press ENTER to continue";
  })) << h.screenText()
      << "\nwritten to the other program's terminal: "
      << (other.taken() ? other.written() : "(not taken)");
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  68 at PC Counter ");
  const std::string gone = "The serial device " + pty + " went away";
  EXPECT_EQ(h.text(4, 1, static_cast<int>(gone.size())), gone) << h.screenText();
  // Given up by now: the number is free for others.
  for (int i = 0; i < 64 && !other.take(); ++i) {
  }
  if (other.taken()) {
    EXPECT_EQ(other.written(), "");
    const std::optional<pid_t> pid = h.quillonPid();
    ASSERT_TRUE(pid);
    EXPECT_FALSE(opens(*pid, pty));
  }
  h.type(keys::kEnter);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1);
  if (!other.taken()) GTEST_SKIP() << pty << " was given to another program than this test";
}

TEST(DeviceGone, TheTwelfthIoErrorEndsWithTheAbortReportAfterElevenHearts) {
  Harness h;
  ReplugBench bench(h);
  QuillonOptions options;
  options.com1 = bench.link();
  h.startQuillon(options);
  waitForMainMenu(h);
  for (int absorbed = 1; absorbed <= 11; ++absorbed) {
    SCOPED_TRACE(absorbed);
    bench.replug();
    ASSERT_TRUE(h.waitUntil([&] {
      return heartsOnRow3(h) == absorbed && h.text(15, 29, 27) == kMenuPrompt;
    })) << h.screenText();
  }
  bench.replug();
  // The prompt is written last; the whole report is on screen once it is.
  ASSERT_TRUE(h.waitForText(8, 1, " Press ENTER to return to DOS")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 50), "Too many errors (57) on COM port... Aborting......");
  EXPECT_EQ(h.text(3, 1, 31), "Device error  57 at PC Counter ");
  EXPECT_EQ(h.text(5, 1, 54), "Check to make sure the interface is connected to COM 1");
  EXPECT_EQ(h.text(6, 1, 15), "And is powered.");
  EXPECT_EQ(h.fg(1, 1), 0);
  EXPECT_EQ(h.bg(1, 1), 7);
  h.type(keys::kEnter);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1);
  expectTerminalRestored(h);
  // The report went with the alternate screen; standard error has it after the run.
  for (const char* line : {"quillon: Too many errors (57) on COM port... Aborting......",
                           "quillon: Device error  57 at PC Counter ",
                           "quillon: Check to make sure the interface is connected to COM 1",
                           "quillon: And is powered."}) {
    EXPECT_NE(flowText(h).find(line), std::string::npos) << line << "\n" << h.screenText();
  }
  // Leaving this way asks nothing and saves nothing, although the run began without a file.
  EXPECT_FALSE(h.firstSeenAnywhere(kSaveQuestion));
  EXPECT_FALSE(h.readFile("CONFIG.QLN"));
}

struct SignalCase {
  const char* name;
  int sig;
};

TEST(TerminalRestore, ATerminationSignalEndsTheProgramAndGivesTheTerminalBack) {
  for (const SignalCase& c : {SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGHUP", SIGHUP},
                              SignalCase{"SIGINT", SIGINT}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.startSim();
    h.startQuillon();
    waitForMainMenu(h);
    h.signalQuillon(c.sig);
    std::optional<int> status = h.waitForExit();
    ASSERT_TRUE(status) << h.screenText();
    EXPECT_LT(*status, 128) << "killed by the signal instead of ending";
    expectTerminalRestored(h);
    EXPECT_FALSE(h.readFile("CONFIG.QLN"));
  }
}

}  // namespace
}  // namespace e2e
