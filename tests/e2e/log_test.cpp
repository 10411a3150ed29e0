// The station log against the real program and the simulated radio: logging a station from
// the log menu and from the frequency menu, the log on screen, on the printer, the purge, and a
// printer that fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.hpp"

namespace e2e {
namespace {

constexpr const char* kFullBlockText = "\xE2\x96\x88";
constexpr const char* kMainPrompt = "INPUT MENU NO. or F-Key or:";
constexpr const char* kLogChoicePrompt = "Input Menu Choice: ";

// A text field as the layouts show it: cut or padded with blanks to its width.
std::string fit(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Right-aligned in 8 columns with three decimals; a number too wide is written whole after "%".
std::string frequencyField(double mhz) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.3f", mhz);
  const std::string s = buf;
  return s.size() > 8 ? "%" + s : s;
}

struct Record {
  std::string date, frequency, mode, time, call, sent, received, qth, name;
  double mhz() const { return std::stod(frequency); }
};

std::string fileLine(const Record& r) {
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  return q(r.date) + "," + r.frequency + "," + q(r.mode) + "," + q(r.time) + "," + q(r.call) + "," +
         q(r.sent) + "," + q(r.received) + "," + q(r.qth) + "," + q(r.name) + "\r\n";
}

// n records (at least 2) that differ in every field the layouts show.
std::vector<Record> sampleRecords(int n) {
  std::vector<Record> out;
  for (int i = 1; i <= n; ++i) {
    char num[12];
    std::snprintf(num, sizeof num, "%02d", i);
    out.push_back({"03-15-2024", "14.2" + std::string(num), "USB", "10:" + std::string(num) + ":07",
                   "K1AB" + std::string(num), "5" + std::string(num), "4" + std::string(num),
                   "Town " + std::string(num), "Op " + std::string(num)});
  }
  // Fields longer than their columns, and frequencies that fill or overflow the field.
  out[0].call = "VERYLONGCALL1";
  out[0].name = "A name and comments text longer than thirty-five";
  out[0].qth = "Somewhere far beyond";
  out[0].frequency = "1296.1";
  out[1].frequency = "7.0406";
  out[1].mode = "  ";
  return out;
}

std::string logFile(const std::vector<Record>& records) {
  std::string all;
  for (const Record& r : records) all += fileLine(r);
  return all;
}

std::string screenLine(const Record& r) {
  return fit(r.call, 9) + "  " + frequencyField(r.mhz()) + " " + fit(r.mode, 4) + " " +
         fit(r.received, 5) + " " + fit(r.date, 10) + " " + fit(r.time, 8) + " " + fit(r.name, 15) +
         " " + fit(r.qth, 12);
}

std::string printedLine(const Record& r) {
  return fit(r.date, 10) + "   " + frequencyField(r.mhz()) + "  " + fit(r.mode, 6) + "  " +
         fit(r.time, 9) + " " + fit(r.call, 11) + " " + fit(r.sent, 5) + "  " + fit(r.received, 5) +
         " " + fit(r.qth, 15) + " " + fit(r.name, 35) + "  [ ]   [ ] ";
}

// "MM-DD-YYYY" and "HH:MM:SS" as UTC seconds; -1 when they are no date and time.
long long utcSeconds(const std::string& date, const std::string& time) {
  std::tm tm{};
  if (std::sscanf(date.c_str(), "%2d-%2d-%4d", &tm.tm_mon, &tm.tm_mday, &tm.tm_year) != 3 ||
      std::sscanf(time.c_str(), "%2d:%2d:%2d", &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 3 ||
      date.size() != 10 || time.size() != 8)
    return -1;
  tm.tm_mon -= 1;
  tm.tm_year -= 1900;
  return static_cast<long long>(timegm(&tm));
}

// The date and the time items of a log line.
std::pair<std::string, std::string> stampOf(const std::string& line) {
  static const std::regex kStamp(R"re(^"([^"]*)",[^,]*,"[^"]*","([^"]*)")re");
  std::smatch m;
  if (!std::regex_search(line, m, kStamp)) return {};
  return {m[1].str(), m[2].str()};
}

// time() reads the coarse clock, which can lag the one the program reads by a tick and
// put a stamp written inside the window a second after its end.
long long hostUtcNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec);
}

// A date and time written by the program between two readings of the host's clock.
#define EXPECT_STAMP_WITHIN(date, time, from, to)   \
  do {                                              \
    const long long at = utcSeconds(date, time);    \
    EXPECT_GE(at, from) << (date) << " " << (time); \
    EXPECT_LE(at, to) << (date) << " " << (time);   \
  } while (0)

QuillonOptions withPrinter(std::string command) {
  QuillonOptions options;
  options.printer = std::move(command);
  return options;
}

class LogTest : public ::testing::Test {
 protected:
  // First run without a configuration: no time or date prompts, the IC-735 (04h).
  void startAtMainMenu(QuillonOptions options = {}) {
    h.startSim({"--address", "auto", "--fast", "--log"});
    h.startQuillon(std::move(options));
    ASSERT_TRUE(h.waitForText(15, 29, kMainPrompt)) << h.screenText();
  }

  // Reads the band edges so that frequency reports count, then tunes the simulated radio.
  void tuneRadio(const std::string& mhz, const std::string& mode) {
    h.type("b");
    ASSERT_TRUE(h.waitForHeard("FEFE04E002FD")) << h.screenText();
    ASSERT_EQ(h.sim("dial " + mhz), "ok");
    ASSERT_EQ(h.sim("mode " + mode), "ok");
  }

  void openLogMenu() {
    h.type("l");
    ASSERT_TRUE(h.waitForText(12, 25, kLogChoicePrompt)) << h.screenText();
    ASSERT_TRUE(h.waitForText(4, 30, "[ LOG MENU IC-735 ]")) << h.screenText();
  }

  // Types a menu choice into the line editor at row 12, column 44; Enter is left to the caller.
  void typeChoice(const std::string& choice) {
    h.type(choice);
    ASSERT_TRUE(h.waitForText(12, 44, choice)) << h.screenText();
  }

  // Answers the five logging prompts on row 23; the last Enter is left to the caller.
  void answerPrompts(const std::vector<std::string>& answers) {
    static const char* const kPrompts[] = {"Call worked? ", " RST - Sent? ", " RST - Recv'd? ",
                                           " QTH? ", "Name/Comments? "};
    for (size_t i = 0; i < 5; ++i) {
      if (i > 0) h.type(keys::kEnter);
      ASSERT_TRUE(h.waitForText(23, 1, kPrompts[i])) << h.screenText();
      h.type(answers[i]);
    }
  }

  // From the start to the first logging prompt, the radio on 14.2001 MHz USB.
  void startLoggingOn14MHz() {
    ASSERT_NO_FATAL_FAILURE(startAtMainMenu());
    ASSERT_NO_FATAL_FAILURE(tuneRadio("14.2001", "USB"));
    ASSERT_NO_FATAL_FAILURE(openLogMenu());
    ASSERT_NO_FATAL_FAILURE(typeChoice("3"));
    h.type(keys::kEnter);
  }

  Harness h;
};

TEST_F(LogTest, LoggingAStationAppendsOneRecordWithTheRadiosFrequencyModeAndTheClock) {
  ASSERT_NO_FATAL_FAILURE(startLoggingOn14MHz());
  // Leading blanks go, a comma ends an answer, a quoted answer keeps its comma.
  ASSERT_NO_FATAL_FAILURE(
      answerPrompts({"  W1AW, Hartford", "59", "", "\"Newington, CT\", USA", "Hiram"}));
  EXPECT_EQ(h.fg(23, 1), 14);
  EXPECT_EQ(h.bg(23, 1), 1);

  const long long before = hostUtcNow();
  h.type(keys::kEnter);
  // The prompt row is cleared again once the record is written.
  ASSERT_TRUE(h.waitForText(23, 1, std::string(79, ' '))) << h.screenText();
  ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
  const long long after = hostUtcNow();

  std::optional<std::string> log = h.readFile("STATION.LOG");
  ASSERT_TRUE(log);
  const auto [date, time] = stampOf(*log);
  EXPECT_STAMP_WITHIN(date, time, before, after);
  EXPECT_EQ(*log, "\"" + date + "\",14.2001,\"USB\",\"" + time +
                      "\",\"W1AW\",\"59\",\"\",\"Newington, CT\",\"Hiram\"\r\n");
}

// A last line left without its end (an editor, a write cut short) is ended before the new
// record, and each shows as a row of its own.
TEST_F(LogTest, AContactLoggedAfterALineLeftWithoutItsEndIsARecordOfItsOwn) {
  const std::string unended = "\"01-02-2027\",3.6,\"LSB\",\"12:59:59\",\"TRUNC\"";
  h.writeFile("STATION.LOG", unended);
  ASSERT_NO_FATAL_FAILURE(startLoggingOn14MHz());
  ASSERT_NO_FATAL_FAILURE(answerPrompts({"NEWCALL", "599", "579", "QTH", "NAME"}));
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(23, 1, std::string(79, ' '))) << h.screenText();
  ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();

  const std::optional<std::string> log = h.readFile("STATION.LOG");
  ASSERT_TRUE(log);
  ASSERT_EQ(log->substr(0, unended.size() + 2), unended + "\r\n") << *log;
  const std::string added = log->substr(unended.size() + 2);
  const auto [date, time] = stampOf(added);
  const Record contact{date, "14.2001", "USB", time, "NEWCALL", "599", "579", "QTH", "NAME"};
  EXPECT_EQ(added, fileLine(contact));

  ASSERT_NO_FATAL_FAILURE(typeChoice("4"));
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 1, "Last screen, press ENTER to return to menu.? "))
      << h.screenText();
  const Record cutShort{"01-02-2027", "3.6", "LSB", "12:59:59", "TRUNC", "", "", "", ""};
  EXPECT_EQ(h.text(6, 1, 80), screenLine(cutShort) + " ") << h.screenText();
  EXPECT_EQ(h.text(7, 1, 80), screenLine(contact) + " ") << h.screenText();
  EXPECT_EQ(h.text(8, 1, 80), std::string(80, ' ')) << h.screenText();
}

TEST_F(LogTest, BetweenItsPromptsTheClockAndTheTrappedKeysRunAndF9LeavesFromThere) {
  ASSERT_NO_FATAL_FAILURE(startLoggingOn14MHz());
  ASSERT_TRUE(h.waitForText(23, 1, "Call worked? ")) << h.screenText();
  const std::string clock = h.text(1, 20, 20);
  const size_t from = h.heard().size();
  h.type("W1AW");
  h.type(keys::kUp);
  h.type(keys::kF1);
  ASSERT_TRUE(h.waitForText(23, 1, "Call worked? W1AW ")) << h.screenText();
  // More than the timer's ten seconds at the prompt: the refresh is due but waits for Enter,
  // and so do the keys.
  const long long asked = hostUtcNow();
  h.waitUntil([&] { return hostUtcNow() >= asked + 11; }, Ms{15'000});
  EXPECT_EQ(h.text(1, 20, 20), clock) << "served while typing";
  EXPECT_EQ(h.heard().size(), from) << "sent while typing";

  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(23, 1, " RST - Sent? ")) << h.screenText();
  // In serving order: binding 1 before binding 11.
  EXPECT_TRUE(h.waitForHeard("FEFE04E00600FD")) << "F1, LSB";
  EXPECT_TRUE(h.waitForHeard("FEFE04E00500112014FD")) << "Up, from 14.2001 MHz";
  EXPECT_TRUE(h.waitUntil([&] { return h.text(1, 20, 20) != clock; })) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 13), " RST - Sent? ") << "still at the second prompt";

  h.type(keys::kF9);
  h.type(keys::kEnter);
  // The first run has no configuration, so leaving asks to save it.
  ASSERT_TRUE(h.waitForTextAnywhere("Save them? (Y/N)")) << h.screenText();
  h.type("n");
  h.type(keys::kEnter);
  EXPECT_EQ(h.waitForExit(), 0);
  EXPECT_EQ(h.readFile("STATION.LOG").value_or(""), "") << "no record is written";
}

TEST_F(LogTest, TheFrequencyMenusLCommandLogsInItsColoursAndGoesOnWithItsPrompt) {
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(tuneRadio("7.0406", "CW"));
  h.type("6");
  ASSERT_TRUE(h.waitForText(24, 1, "Enter Menu Selection, or C, D, L: ")) << h.screenText();
  h.type("L");
  h.type(keys::kEnter);
  ASSERT_NO_FATAL_FAILURE(answerPrompts({"G3XYZ", "", "", "", ""}));
  EXPECT_EQ(h.fg(23, 1), 14);
  EXPECT_EQ(h.bg(23, 1), 1);

  const long long before = hostUtcNow();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(23, 1, " (an invalid entry will return to previous screen)"))
      << h.screenText();
  ASSERT_TRUE(h.waitForText(24, 1, "Enter Menu Selection, or C, D, L: ")) << h.screenText();
  const long long after = hostUtcNow();

  std::optional<std::string> log = h.readFile("STATION.LOG");
  ASSERT_TRUE(log);
  const auto [date, time] = stampOf(*log);
  EXPECT_STAMP_WITHIN(date, time, before, after);
  EXPECT_EQ(*log,
            "\"" + date + "\",7.0406,\"CW\",\"" + time + "\",\"G3XYZ\",\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(LogTest, NineteenRecordsShowEighteenOnTheFirstScreenAndTheLastAlone) {
  const std::vector<Record> records = sampleRecords(19);
  h.writeFile("STATION.LOG", logFile(records));
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(openLogMenu());
  ASSERT_NO_FATAL_FAILURE(typeChoice("4"));
  const long long before = hostUtcNow();
  h.type(keys::kEnter);

  ASSERT_TRUE(h.waitForText(24, 1, "Press ENTER to continue? ")) << h.screenText();
  const long long after = hostUtcNow();
  const std::string header = "Screen  1      Station Log Display  ";
  std::optional<Seen> first = h.firstSeen(1, 1, header);
  ASSERT_TRUE(first) << h.screenText();
  // The clock refresh may have written over row 1 since; the header was shown whole first.
  {
    bool stamped = false;
    for (long long t = before; t <= after && !stamped; ++t) {
      std::time_t tt = static_cast<std::time_t>(t);
      std::tm tm{};
      gmtime_r(&tt, &tm);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%m-%d-%Y  %H:%M:%S", &tm);
      stamped = h.firstSeen(1, 1, header + stamp).has_value();
    }
    EXPECT_TRUE(stamped) << h.screenText();
  }
  EXPECT_EQ(h.text(2, 1, 80), fit(std::string(55, '='), 80));
  EXPECT_EQ(h.text(3, 1, 80), std::string(80, ' '));
  EXPECT_EQ(
      h.text(4, 1, 80),
      fit("Call      Freq. mHZ Mode RST-R Date       Time     Name            QTH         ", 80));
  EXPECT_EQ(
      h.text(5, 1, 80),
      fit("-------- ---------- ---- ----- ---------- -------- --------------- ------------", 80));
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(h.text(6 + i, 1, 80), screenLine(records[static_cast<size_t>(i)]) + " ")
        << "row " << 6 + i;
  EXPECT_EQ(h.fg(6, 1), 14);
  EXPECT_EQ(h.bg(6, 1), 1);
  EXPECT_EQ(h.bg(23, 80), 1);

  const size_t secondScreen = h.screen().historySize();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 1, "Last screen, press ENTER to return to menu.? "))
      << h.screenText();
  EXPECT_TRUE(
      h.screen().findSince(secondScreen, 1, 1, codePoints("Screen  2      Station Log Display  ")));
  EXPECT_EQ(h.text(6, 1, 80), screenLine(records[18]) + " ");
  for (int row = 7; row <= 23; ++row) EXPECT_EQ(h.text(row, 1, 80), std::string(80, ' '));
  EXPECT_EQ(h.fg(24, 1), 12);
  EXPECT_EQ(h.bg(24, 1), 1);

  ASSERT_FALSE(h.heard().empty());
  const int64_t shownAt = h.heard().back().ms;
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(12, 25, kLogChoicePrompt)) << h.screenText();
  ASSERT_TRUE(h.waitForText(4, 30, "[ LOG MENU IC-735 ]")) << h.screenText();
  ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
  // The menu drawn anew reads the mode and the frequency again.
  std::optional<int64_t> modeRead, frequencyRead;
  do modeRead = h.waitForHeard("FEFE04E004FD");
  while (modeRead && *modeRead <= shownAt);
  ASSERT_TRUE(modeRead) << h.screenText();
  do frequencyRead = h.waitForHeard("FEFE04E003FD");
  while (frequencyRead && *frequencyRead <= *modeRead);
  EXPECT_TRUE(frequencyRead) << h.screenText();
}

TEST_F(LogTest, FiftySixRecordsPrintFiftyFiveOnPageOneInCondensedPrint) {
  std::vector<Record> records = sampleRecords(56);
  // Too wide for its field: the line grows past the printer's 132 columns.
  records[55].frequency = "99999999";
  h.writeFile("STATION.LOG", logFile(records));
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(withPrinter("cat > printed.out")));
  ASSERT_NO_FATAL_FAILURE(openLogMenu());
  ASSERT_NO_FATAL_FAILURE(typeChoice("1"));
  const long long before = hostUtcNow();
  h.type(keys::kEnter);
  // The choice loop goes on once the printer command has taken the job; the menu stays.
  ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
  const long long after = hostUtcNow();
  EXPECT_EQ(h.text(12, 25, 19), kLogChoicePrompt);

  std::optional<std::string> printed = h.readFile("printed.out");
  ASSERT_TRUE(printed);
  const std::string headStart = "\x0FPage   1       Station Log Printed  ";
  const size_t page2 = printed->find("\x0FPage   2       Station Log Printed  ");
  ASSERT_EQ(printed->rfind(headStart, 0), 0u) << *printed;
  ASSERT_NE(page2, std::string::npos) << *printed;
  auto stampAt = [&](size_t header) {
    const std::string date = printed->substr(header + headStart.size(), 10);
    const std::string time = printed->substr(header + headStart.size() + 12, 8);
    EXPECT_STAMP_WITHIN(date, time, before, after);
    return date + "  " + time;
  };
  const std::string stamp1 = stampAt(0);
  const std::string stamp2 = stampAt(page2);

  auto pageHead = [](int page, const std::string& stamp) {
    return "\x0FPage   " + std::to_string(page) + "       Station Log Printed  " + stamp +
           "\r\n"
           "=======================================================\r\n"
           "\r\n"
           "Date        Freq. mHZ  Mode    Time      Station     RST-S  RST-R QTH             "
           "Name/Comments                       QSL-S QSL-R\r\n"
           "----------  ---------  ------  --------  ----------- -----  ----- --------------- "
           "----------------------------------- ----- -----\r\n";
  };
  std::string expected = pageHead(1, stamp1);
  for (size_t i = 0; i < 55; ++i) expected += printedLine(records[i]) + "\r\n";
  const std::string wide = printedLine(records[55]);
  ASSERT_EQ(wide.size(), 134u);
  expected +=
      "\x0C" + pageHead(2, stamp2) + wide.substr(0, 132) + "\r\n" + wide.substr(132) + "\r\n\x0C";
  EXPECT_EQ(*printed, expected);

  // An ordinary record line is 129 columns and reaches the paper unbroken.
  EXPECT_EQ(printedLine(records[0]).size(), 129u);
  EXPECT_EQ(printedLine(records[0]).substr(117), "  [ ]   [ ] ");
}

TEST_F(LogTest, PurgingRemovesTheLogAndASecondPurgeReturnsToTheMainScreen) {
  h.writeFile("STATION.LOG", logFile(sampleRecords(2)));
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(openLogMenu());
  ASSERT_NO_FATAL_FAILURE(typeChoice("2"));
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
  EXPECT_FALSE(h.readFile("STATION.LOG").has_value());
  EXPECT_EQ(h.text(12, 25, 19), kLogChoicePrompt);

  ASSERT_NO_FATAL_FAILURE(typeChoice("2"));
  const size_t from = h.screen().historySize();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(15, 29, kMainPrompt)) << h.screenText();
  ASSERT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-735 ]")) << h.screenText();
  // A missing file after start-up goes straight back to the key bindings: no port step.
  EXPECT_FALSE(h.screen().findSince(from, 12, 12, codePoints("Opening COM port")));
  EXPECT_FALSE(h.readFile("STATION.LOG").has_value());
}

TEST_F(LogTest, APrinterCommandThatFailsIsReportedAsATimeOutAndThePortIsOpenedAgain) {
  h.writeFile("STATION.LOG", logFile(sampleRecords(2)));
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(withPrinter("exit 1")));
  ASSERT_NO_FATAL_FAILURE(openLogMenu());
  ASSERT_NO_FATAL_FAILURE(typeChoice("1"));
  h.type(keys::kEnter);

  ASSERT_TRUE(h.waitForText(2, 1, "Com Device time out at PC Counter   4402")) << h.screenText();
  ASSERT_TRUE(h.waitForText(3, 1, "Press ENTER to resume")) << h.screenText();
  EXPECT_EQ(h.fg(2, 1), 0);
  EXPECT_EQ(h.bg(2, 1), 7);

  const size_t from = h.screen().historySize();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(12, 12, "Opening COM port  1")) << h.screenText();
  ASSERT_TRUE(h.waitForText(15, 29, kMainPrompt)) << h.screenText();
  ASSERT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-735 ]")) << h.screenText();
  // The report hands the working colours back before the port step writes.
  std::optional<Seen> opening =
      h.screen().findSince(from, 12, 12, codePoints("Opening COM port  1"));
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->fg, 14);
  EXPECT_EQ(opening->bg, 1);
  EXPECT_TRUE(h.readFile("STATION.LOG").has_value());
}

// While the printer command has the job nothing else is served: the prompt row says why. The
// command here waits at a gate the test opens once it has seen the line.
TEST_F(LogTest, PrintingIsShownWhileThePrinterCommandHasTheJob) {
  h.writeFile("STATION.LOG", logFile(sampleRecords(2)));
  const std::string gate = h.dir() + "/gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(withPrinter("cat > printed.out; read go < gate")));
  ASSERT_NO_FATAL_FAILURE(openLogMenu());
  ASSERT_NO_FATAL_FAILURE(typeChoice("1"));
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(23, 1, "Printing . . .")) << h.screenText();
  EXPECT_FALSE(h.waitForText(12, 44, kFullBlockText, Ms{300})) << "the menu went on meanwhile";

  const int fd = ::open(gate.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "\n", 1), 1);
  ::close(fd);
  // The line goes once the job is done, and the menu asks again.
  EXPECT_TRUE(h.waitForText(23, 1, std::string(79, ' '))) << h.screenText();
  ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
  EXPECT_TRUE(h.readFile("printed.out").has_value());
}

// A printer command that ignores SIGTERM, and passes that on to what it starts, would keep the
// program waiting for good. After the time-out the command and its child are ended and the
// operator gets the time-out report, with working keys.
TEST_F(LogTest, APrinterCommandThatIgnoresTheEndIsStoppedAndReportedAsATimeOut) {
  h.writeFile("STATION.LOG", logFile(sampleRecords(2)));
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(
      withPrinter("trap '' TERM; sleep 600 & echo $! > sleep.pid; cat > /dev/null; wait")));
  ASSERT_NO_FATAL_FAILURE(openLogMenu());
  ASSERT_NO_FATAL_FAILURE(typeChoice("1"));
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(23, 1, "Printing . . .")) << h.screenText();
  // The printer's time-out is 30 seconds, the grace after SIGTERM 2.
  ASSERT_TRUE(h.waitForText(2, 1, "Com Device time out at PC Counter   4402", Ms{60'000}))
      << h.screenText();
  const std::optional<std::string> child = h.readFile("sleep.pid");
  ASSERT_TRUE(child && !child->empty());
  const pid_t pid = static_cast<pid_t>(std::stol(*child));
  // Ended, or a zombie its new parent has yet to collect.
  EXPECT_TRUE(h.waitUntil([pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = all.rfind(')');
    return all.empty() || (paren != std::string::npos && all.compare(paren + 1, 3, " Z ") == 0);
  })) << "the printer command's child is still running";

  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(15, 29, kMainPrompt)) << h.screenText();
}

// With no printer command on the PATH (no "lp" installed) the report can only say time-out; the
// line after the run says which command was missing and how to name another.
TEST_F(LogTest, AMissingPrinterCommandIsNamedOnStandardErrorAtTheEnd) {
  h.writeFile("STATION.LOG", logFile(sampleRecords(2)));
  QuillonOptions options;
  options.env = {{"PATH", h.dir() + "/no-programs-here"}};
  ASSERT_NO_FATAL_FAILURE(startAtMainMenu(options));
  ASSERT_NO_FATAL_FAILURE(openLogMenu());
  ASSERT_NO_FATAL_FAILURE(typeChoice("1"));
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(3, 1, "Press ENTER to resume")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(15, 29, kMainPrompt)) << h.screenText();
  h.type(keys::kF9);
  ASSERT_TRUE(h.waitForText(21, 1, "Configuration/Memories have been updated, Save them? (Y/N)"))
      << h.screenText();
  h.type("n");
  h.type(keys::kEnter);
  EXPECT_EQ(h.waitForExit(), 0);
  EXPECT_TRUE(h.waitForTextAnywhere("quillon: printer command 'lp' not found; set QUILLON_PRINTER"))
      << h.screenText();
}

}  // namespace
}  // namespace e2e
