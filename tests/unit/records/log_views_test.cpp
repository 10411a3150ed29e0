/*
 * Checks the fixed-column lines of the station log and the two views built from them, printLog and
 * displayLog. The layout tests pin the columns with literal text; the view tests then use the same
 * line functions for their expected rows, so they test paging, prompts and colours. Each view test
 * puts log text into the rig's fake files, queues any keys needed, runs the view on ctx and
 * inspects the printer output or the screen cells.
 */
#include "records/log_views.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/log_layout.hpp"
#include "records/station_log.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

// The index goes into most fields, so a record on the wrong row or page can't pass for its
// neighbour. Record 56 has frequency 14.056, call CALL56 and received report 576.
LogRecord numbered(int i) {
  return {"12-22-2025",
          14.0 + i / 1000.0,
          "CW",
          "10:00:00",
          "CALL" + std::to_string(i),
          "599",
          "57" + std::to_string(i % 10),
          "QTH" + std::to_string(i),
          "Name" + std::to_string(i)};
}

std::string logOf(int records) {
  std::string text;
  for (int i = 1; i <= records; ++i) text += recordLine(numbered(i));
  return text;
}

// A final CR LF adds no empty entry, but an empty line inside the text is kept, and so is a last
// line without its end: "a\r\n\r\nb" gives a, an empty string and b.
std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = s.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(s.substr(start, end - start));
  }
  if (start < s.size()) lines.push_back(s.substr(start));
  return lines;
}

TEST(LogLayout, PrintedRecordLineHasItsColumns) {
  LogRecord r = numbered(1);
  r.frequency = 7.0406;
  r.call = "VERYLONGCALL1";
  r.name = std::string(40, 'n');
  const std::string line = printedRecordLine(r);
  // Stops here on a short line, since substr throws when its start lies past the end. Overlong
  // fields are cut to their width, the 13-character call to 11, so the columns after them don't
  // move.
  ASSERT_EQ(line.size(), 129u);
  EXPECT_EQ(line.substr(0, 10), "12-22-2025");
  EXPECT_EQ(line.substr(10, 3), "   ");
  EXPECT_EQ(line.substr(13, 8), "   7.041");
  EXPECT_EQ(line.substr(23, 6), "CW    ");
  EXPECT_EQ(line.substr(31, 9), "10:00:00 ");
  EXPECT_EQ(line.substr(41, 11), "VERYLONGCAL");
  EXPECT_EQ(line.substr(53, 5), "599  ");
  EXPECT_EQ(line.substr(60, 5), "571  ");
  EXPECT_EQ(line.substr(66, 15), "QTH1           ");
  EXPECT_EQ(line.substr(82, 35), std::string(35, 'n'));
  EXPECT_EQ(line.substr(117), "  [ ]   [ ] ");
}

TEST(LogLayout, ScreenRecordLineShowsTheReportReceived) {
  LogRecord r = numbered(3);
  r.frequency = 1296.1;
  r.call = "VERYLONGCALL";
  r.name = "A name longer than fifteen";
  r.qth = "Somewhere far away";
  const std::string line = screenRecordLine(r);
  // One less than the 80 columns of a screen row. The frequency 1296.100 fills its 8 columns
  // exactly, and the only report shown is 573, the received one, not 599.
  ASSERT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(0, 9), "VERYLONGC");
  EXPECT_EQ(line.substr(9, 2), "  ");
  EXPECT_EQ(line.substr(11, 8), "1296.100");
  EXPECT_EQ(line.substr(20, 4), "CW  ");
  EXPECT_EQ(line.substr(25, 5), "573  ");
  EXPECT_EQ(line.substr(31, 10), "12-22-2025");
  EXPECT_EQ(line.substr(42, 8), "10:00:00");
  EXPECT_EQ(line.substr(51, 15), "A name longer t");
  EXPECT_EQ(line.substr(67, 12), "Somewhere fa");
}

TEST(LogLayout, HeadersCarryTheirNumbersRightAligned) {
  EXPECT_EQ(printedHeader(2, "12-22-2025", "01:02:03"),
            "\x0FPage   2       Station Log Printed  12-22-2025  01:02:03");
  EXPECT_EQ(printedHeader(123, "12-22-2025", "01:02:03").substr(0, 9), "\x0FPage 123");
  EXPECT_EQ(screenHeader(1, "12-22-2025", "01:02:03"),
            "Screen  1      Station Log Display  12-22-2025  01:02:03");
  // The column headings must be as wide as the record lines below them, 129 printed and 79 on
  // screen.
  EXPECT_EQ(std::string(kPrintedHeaderLines[2]).size(), 129u);
  EXPECT_EQ(std::string(kScreenHeaderLines[3]).size(), 79u);
}

class LogViews : public ::testing::Test {
 protected:
  test::Rig rig;
  // Refers into rig, so rig must be declared, and thus constructed, before it.
  Context& ctx = rig.ctx;
};

TEST_F(LogViews, PrintingStartsAPageAfter55Records) {
  rig.files.contents[kStationLogName] = logOf(56);
  printLog(ctx);
  EXPECT_EQ(rig.printer.jobs, 1);
  const std::string& out = rig.printer.output;
  ASSERT_EQ(out.back(), '\x0C');
  const size_t feed = out.find('\x0C');
  ASSERT_NE(feed, out.size() - 1) << "a form feed between the pages";

  const std::vector<std::string> page1 = splitLines(out.substr(0, feed));
  // Five heading lines and 55 records. Record 56 is the first that doesn't fit, so it alone forces
  // the second page.
  ASSERT_EQ(page1.size(), 60u);
  EXPECT_EQ(page1[0], "\x0FPage   1       Station Log Printed  12-22-2025  00:00:00");
  EXPECT_EQ(page1[1], std::string(55, '='));
  EXPECT_EQ(page1[2], "");
  EXPECT_EQ(page1[3], kPrintedHeaderLines[2]);
  EXPECT_EQ(page1[4], kPrintedHeaderLines[3]);
  EXPECT_EQ(page1[5], printedRecordLine(numbered(1)));
  EXPECT_EQ(page1[59], printedRecordLine(numbered(55)));

  // Leaves out two form feeds, the one between the pages and the closing one, so another one found
  // in the rest would mean a third page.
  const std::string rest = out.substr(feed + 1, out.size() - feed - 2);
  EXPECT_EQ(rest.find('\x0C'), std::string::npos);
  const std::vector<std::string> page2 = splitLines(rest);
  ASSERT_EQ(page2.size(), 6u);
  EXPECT_EQ(page2[0].substr(0, 9), "\x0FPage   2");
  EXPECT_EQ(page2[5], printedRecordLine(numbered(56)));
}

TEST_F(LogViews, AnEmptyLogPrintsOneFormFeed) {
  rig.files.contents[kStationLogName] = "";
  printLog(ctx);
  EXPECT_EQ(rig.printer.output, "\x0C");
}

TEST_F(LogViews, PrintingFailsOnAMissingLogOrPrinter) {
  try {
    printLog(ctx);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 53);
  }
  // The log is opened before anything goes to the printer, so a missing log leaves no output, not
  // even a form feed.
  EXPECT_EQ(rig.printer.output, "");
  rig.files.contents[kStationLogName] = logOf(2);
  rig.printer.failNumber = 24;
  try {
    printLog(ctx);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 24);
  }
}

TEST_F(LogViews, NineteenRecordsShowOnTwoScreens) {
  rig.files.contents[kStationLogName] = logOf(19);
  std::vector<std::string> first;
  // The first screen is gone once displayLog returns, so it is copied from a callback that runs
  // during the call. The second ENTER is queued from a nested callback, after the copy is made.
  // The text typed before the first ENTER has no effect.
  rig.wait.after(1, [&] {
    for (int row = 1; row <= 24; ++row) first.push_back(rig.screen.text(row));
    rig.keys.type("ignored\r");
    rig.wait.after(1, [&] { rig.keys.type("\r"); });
  });
  displayLog(ctx);

  ASSERT_EQ(first.size(), 24u);
  EXPECT_EQ(first[0].substr(0, 56), "Screen  1      Station Log Display  12-22-2025  00:00:00");
  EXPECT_EQ(first[1].substr(0, 55), std::string(55, '='));
  EXPECT_EQ(first[3].substr(0, 79), kScreenHeaderLines[2]);
  EXPECT_EQ(first[4].substr(0, 79), kScreenHeaderLines[3]);
  // Record 1 is on row 6, index 5 here, and record 18 on row 23, which leaves row 24 for the
  // prompt.
  for (int i = 1; i <= 18; ++i)
    EXPECT_EQ(first[4 + i].substr(0, 79), screenRecordLine(numbered(i)));
  EXPECT_EQ(first[23].substr(0, 25), "Press ENTER to continue? ");

  EXPECT_EQ(rig.screen.text(1, 1, 9), "Screen  2");
  EXPECT_EQ(rig.screen.text(6, 1, 79), screenRecordLine(numbered(19)));
  // Row 7 held record 2 on the first screen, so blanks here show that the old rows were cleared.
  EXPECT_EQ(rig.screen.text(7), std::string(80, ' '));
  EXPECT_EQ(rig.screen.text(24, 1, 45), "Last screen, press ENTER to return to menu.? ");
  EXPECT_EQ(rig.screen.at(24, 1).fg, kLightRed);
  EXPECT_EQ(rig.screen.at(6, 1).fg, kYellow);
  EXPECT_EQ(rig.screen.at(6, 1).bg, kBlue);
}

TEST_F(LogViews, EighteenRecordsNeedNoSecondScreen) {
  rig.files.contents[kStationLogName] = logOf(18);
  rig.keys.type("\r");
  displayLog(ctx);
  EXPECT_EQ(rig.screen.text(1, 1, 9), "Screen  1");
  EXPECT_EQ(rig.screen.text(23, 1, 79), screenRecordLine(numbered(18)));
  EXPECT_EQ(rig.screen.text(24, 1, 11), "Last screen");
  // The single ENTER was used up by the last prompt. A full screen of 18 records must not lead to
  // an empty second one.
  EXPECT_TRUE(rig.keys.bytes.empty());
}

TEST_F(LogViews, AnEmptyLogShowsABlankBlueScreenAndThePrompt) {
  rig.files.contents[kStationLogName] = "";
  rig.keys.type("\r");
  displayLog(ctx);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(rig.screen.text(row), std::string(80, ' ')) << row;
    EXPECT_EQ(rig.screen.at(row, 40).bg, kBlue) << row;
  }
  EXPECT_EQ(rig.screen.text(24, 1, 45), "Last screen, press ENTER to return to menu.? ");
}

TEST_F(LogViews, ALineWiderThanTheScreenStaysOnItsRow) {
  LogRecord r = numbered(1);
  r.frequency = 123456.789;  // written whole after "%", pushing the line past column 80
  r.qth = "QQQQQQQQQQQQ";
  rig.files.contents[kStationLogName] = recordLine(r) + recordLine(numbered(2));
  rig.keys.type("\r");
  displayLog(ctx);
  EXPECT_EQ(rig.screen.text(6, 1, 22), "CALL1      %123456.789");
  EXPECT_EQ(rig.screen.text(7, 1, 79), screenRecordLine(numbered(2)));
}

// A log whose line ends are of every kind, one record split over two lines: a line end reads as
// a comma, so each record shows whole on its own row. quillon-adif reads the same file.
TEST_F(LogViews, RecordsShowWholeWhateverTheirLineEnds) {
  // Binary mode keeps the line ends as they are in the file, which is what this test depends on.
  std::ifstream in(std::string(std::getenv("QUILLON_TEST_DATA")) + "/station_log_line_ends.log",
                   std::ios::binary);
  ASSERT_TRUE(in);
  rig.files.contents[kStationLogName] = {std::istreambuf_iterator<char>(in), {}};
  rig.keys.type("\r");
  displayLog(ctx);
  const LogRecord shown[] = {
      {"01-02-2027", 14.074, "USB", "10:00:00", "K1ABC", "599", "579", "Boston", "Al"},
      {"01-02-2027", 7.0305, "CW", "10:05:00", "DL1XYZ", "579", "559", "Berlin", "Jo"},
      {"01-02-2027", 3.7, "LSB", "10:10:00", "G3ABC", "57", "58", "London", "Bo"},
      {"01-02-2027", 21.2, "FM", "10:15:00", "VK2DEF", "59", "59", "Sydney", "Cy"},
      {"01-02-2027", 28.5, "AM", "10:20:00", "JA1GHI", "55", "56", "Tokyo", "Di"},
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.screen.text(6 + i, 1, 79), screenRecordLine(shown[i]));
  // Five records take exactly rows 6 to 10, so the one split over two lines didn't use a second
  // row.
  EXPECT_EQ(rig.screen.text(11), std::string(80, ' '));
}

TEST_F(LogViews, ShowingAMissingLogIsError53) {
  try {
    displayLog(ctx);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 53);
    // The location tells which open failed, which the number alone can't: printLog also gives 53
    // for a missing log.
    EXPECT_EQ(f.location, Location::kDisplayLogOpen);
  }
}

}  // namespace
}  // namespace quillon
