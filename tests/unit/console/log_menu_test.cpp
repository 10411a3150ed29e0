#include "console/log_menu.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/program_flow.hpp"
#include "records/station_log.hpp"
#include "unit/core/fake_platform.hpp"
#include "unit/radiolink/radio_rig.hpp"

namespace quillon {
namespace {

TEST(PromptedAnswer, TakesTheLineAsTheLogRecordsIt) {
  // Without quotes an answer ends at the first comma; with an opening quote it ends at the closing
  // one, or at the end of the line if there is none. Leading blanks are dropped but trailing ones
  // stay, as in "59 ".
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"Smith, John", "Smith"},
      {"\"Smith, John\"", "Smith, John"},
      {"  \"Smith, John\" and more", "Smith, John"},
      {"   W1AW", "W1AW"},
      {"", ""},
      {"    ", ""},
      {",rest", ""},
      {"\"no closing quote, here", "no closing quote, here"},
      {"\"\"", ""},
      {"a\"b", "a\"b"},  // kept here; the record stores it as an apostrophe
      {"59 ", "59 "},
  };
  for (const Case& c : cases) EXPECT_EQ(promptedAnswer(c.typed), c.stored) << c.typed;
}

class LogMenu : public ::testing::Test {
 protected:
  // The command byte of each frame sent.
  std::vector<int> commandsSent() const {
    std::vector<int> out;
    // A frame too short to have a byte 4 gives -1, so it fails the comparison instead of being
    // read past its end.
    for (const auto& f : rig.serial.sent) out.push_back(f.bytes.size() > 4 ? f.bytes[4] : -1);
    return out;
  }
  std::vector<LogRecord> records() {
    // Indexing creates an empty entry when there is no log, so check whether the file exists
    // before calling this.
    test::FakeInputFile file(rig.files.contents[kStationLogName]);
    LogReader reader(file);
    std::vector<LogRecord> out;
    LogRecord r;
    while (reader.next(r)) out.push_back(r);
    return out;
  }

  test::Rig rig;
  Context& ctx = rig.ctx;
};

TEST_F(LogMenu, PurgingTwiceFindsNoFileTheSecondTime) {
  rig.files.contents[kStationLogName] = "x";
  purgeLog(ctx);
  EXPECT_EQ(rig.files.contents.count(kStationLogName), 0u);
  try {
    purgeLog(ctx);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 53);
    // The location tells this apart from the same error raised by another file operation.
    EXPECT_EQ(f.location, Location::kLogPurge);
  }
}

TEST_F(LogMenu, LoggingAStationAppendsOneRecordTimedWhenItIsWritten) {
  ctx.radio.modeText = " USB ";
  ctx.radio.frequency = 14.235;
  ctx.screen.color(kYellow, kBlue);
  std::string promptRow;
  // The answers come a minute after the start; the record carries the time of writing.
  rig.wait.after(60'000'000'000, [&] {
    // By now the first prompt is waiting, and nothing has been typed yet.
    promptRow = rig.screen.text(23);
    EXPECT_TRUE(rig.files.contents.count(kStationLogName)) << "opened before the prompts";
    rig.keys.type("Smith, John\r59\r  57\r\"Newington, CT\"\rop \"Hiram\"\r");
  });
  logStation(ctx);

  // The prompt's 13 characters and 67 blanks fill the 80 columns.
  EXPECT_EQ(promptRow, "Call worked? " + std::string(67, ' '));
  EXPECT_EQ(commandsSent(), (std::vector<int>{0x04, 0x03}));
  const std::vector<LogRecord> got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].date, "12-22-2025");
  // The minute's wait must show in the time. The seconds are left out of the comparison.
  EXPECT_EQ(got[0].time.substr(0, 5), "00:01");
  EXPECT_EQ(got[0].frequency, 14.235);
  EXPECT_EQ(got[0].mode, "USB");
  // The unquoted comma ends the call at "Smith", while the quoted one in the QTH is kept. Quotes
  // inside the name become apostrophes, since the log uses double quotes round its texts.
  EXPECT_EQ(got[0].call, "Smith");
  EXPECT_EQ(got[0].reportSent, "59");
  EXPECT_EQ(got[0].reportReceived, "57");
  EXPECT_EQ(got[0].qth, "Newington, CT");
  EXPECT_EQ(got[0].name, "op 'Hiram'");
  EXPECT_EQ(rig.screen.text(23, 1, 79), std::string(79, ' '));
  EXPECT_EQ(rig.screen.at(23, 1).bg, kBlue) << "the caller's colours";
}

TEST_F(LogMenu, AModeReplyAfterAStrayByteLogsItsOwnMode) {
  test::listenToRadio(rig, 0x1C);
  ctx.radio.lowerEdge = 0.1;
  ctx.radio.upperEdge = 30;
  // The radio is in USB; a byte of noise comes before its one-byte mode reply.
  rig.serial.radio = [this](const std::vector<uint8_t>& frame) {
    if (frame[4] == 0x04) rig.serial.inject({0x55, 0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0xFD});
    if (frame[4] == 0x03) {
      rig.serial.inject({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00, 0x20, 0x14, 0x00, 0xFD});
    }
  };
  rig.keys.type("W1AW\r\r\r\r\r");
  logStation(ctx);
  const std::vector<LogRecord> got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].mode, "USB");
  EXPECT_EQ(got[0].frequency, 14.2);
  EXPECT_EQ(got[0].call, "W1AW");
}

TEST_F(LogMenu, EmptyAnswersAreStoredAsEmptyTexts) {
  rig.files.contents[kStationLogName] = "";
  rig.keys.type("\r\r\r\r\r");
  logStation(ctx);
  const std::string& log = rig.files.contents[kStationLogName];
  // Five empty items of three characters each, a comma and two quotes, plus CR LF make 17.
  EXPECT_EQ(log.substr(log.size() - 17), ",\"\",\"\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(LogMenu, AFullDiskFailsTheAppendAndKeepsTheLog) {
  rig.files.contents[kStationLogName] = "\"old\"\r\n";
  rig.files.failNumber = 61;
  rig.keys.type("a\rb\rc\rd\re\r");
  EXPECT_THROW(logStation(ctx), Failure);
  // The old line must be intact, with no part of the new record after it.
  EXPECT_EQ(rig.files.contents[kStationLogName], "\"old\"\r\n");
}

// The append fails once the contact is typed: the contact goes to a file of its own beside the
// log, else in $HOME, else in the temporary directory; where none takes it, the line after the
// run holds the record itself. The fatal report's advice names where it went.
TEST_F(LogMenu, AContactTheLogCannotTakeIsKeptWhereItCanBe) {
  ::setenv("HOME", "/home/op", 1);
  ::setenv("TMPDIR", "/tmp/op", 1);
  const std::string kept = "STATION.LOG.unsaved-20251222-000000";
  const struct {
    std::set<std::string> refusing;
    std::string file;  // where the record is, "" for nowhere
  } cases[] = {
      {{}, kept},
      {{"."}, "/home/op/" + kept},
      {{".", "/home/op"}, "/tmp/op/" + kept},
      {{".", "/home/op", "/tmp/op"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::Rig rig;
    // Its last line unended: the line end the append would have put first is not the contact's.
    rig.files.contents[kStationLogName] = "\"old\"";
    rig.files.appendFailNumber = 61;
    rig.files.refusingDirectories = c.refusing;
    rig.keys.type("W1AW\r59\r57\rNewington\rHiram\r");
    try {
      logStation(rig.ctx);
      ADD_FAILURE() << "the append did not fail";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, 61);
    }
    EXPECT_EQ(rig.files.contents[kStationLogName], "\"old\"");
    ASSERT_EQ(rig.ctx.exitNotices.size(), 1u);
    if (c.file.empty()) {
      EXPECT_NE(rig.ctx.exitNotices[0].find("could not be kept; its record: \"12-22-2025\",0,"),
                std::string::npos)
          << rig.ctx.exitNotices[0];
      EXPECT_NE(rig.ctx.exitNotices[0].find("\"W1AW\",\"59\",\"57\",\"Newington\",\"Hiram\""),
                std::string::npos);
      continue;
    }
    const auto file = rig.files.contents.find(c.file);
    ASSERT_NE(file, rig.files.contents.end());
    EXPECT_EQ(file->second.rfind("\"12-22-2025\",", 0), 0u) << file->second;
    EXPECT_NE(file->second.find(",\"W1AW\",\"59\",\"57\",\"Newington\",\"Hiram\"\r\n"),
              std::string::npos)
        << file->second;
    EXPECT_EQ(rig.ctx.exitNotices[0],
              "the contact being logged is in " + c.file + "; add its line to STATION.LOG");
    EXPECT_NE(rig.ctx.session.reportAdvice.find(c.file), std::string::npos);
  }
}

// The prompts cut off before the record is written: the serial line failing (its recovery
// abandons the logging even when the run goes on) when what was remembered is served after an
// answer, or the terminal gone in the middle of one. What was typed, the answer in progress with
// it, is kept in a file of its own; with nothing typed there is nothing to keep.
TEST_F(LogMenu, AContactCutOffWhileTypedIsKeptAsFarAsItWent) {
  const struct {
    const char* typed;
    bool lineFails;   // else the keyboard ends after the typing
    const char* got;  // the five answers of the kept record, "" for none kept
  } cases[] = {
      {"DL1ABC\r", true, "\"DL1ABC\",\"\",\"\",\"\",\"\""},
      {"W1AW\r59\r5", false, "\"W1AW\",\"59\",\"5\",\"\",\"\""},
      {"W1AW\r59\r\"Smith, J", false, "\"W1AW\",\"59\",\"Smith, J\",\"\",\"\""},
      {"\r\r", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    test::Rig rig;
    test::listenToRadio(rig, 0x1C);
    rig.ctx.radio.lowerEdge = 0.1;
    rig.ctx.radio.upperEdge = 30;
    // The radio answers the reads before the prompts: USB, 14.235 MHz.
    rig.serial.radio = [&rig](const std::vector<uint8_t>& frame) {
      if (frame[4] == 0x04) rig.serial.inject({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0xFD});
      if (frame[4] == 0x03) {
        rig.serial.inject({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x50, 0x23, 0x14, 0x00, 0xFD});
      }
    };
    rig.files.contents[kStationLogName] = "";
    // Typed at the prompts, after the reads; then the line fails or the terminal goes.
    rig.wait.after(60'000'000'000, [&] {
      rig.keys.type(c.typed);
      if (c.lineFails) {
        rig.serial.lineError = true;
        rig.serial.inject({0xFE});
      }
    });
    rig.wait.after(61'000'000'000, [&] { rig.keys.ended = !c.lineFails; });
    try {
      logStation(rig.ctx);
      ADD_FAILURE() << "the logging was not cut off";
    } catch (const Failure& f) {
      EXPECT_TRUE(c.lineFails);
      EXPECT_EQ(f.number, 57);
    } catch (const ProgramEnd& end) {
      EXPECT_FALSE(c.lineFails);
      EXPECT_TRUE(end.signalled);
    }
    EXPECT_EQ(rig.files.contents[kStationLogName], "") << "no record of a contact not finished";
    const auto file = rig.files.contents.lower_bound(kKeptContactPrefix);
    const bool anyKept =
        file != rig.files.contents.end() && file->first.rfind(kKeptContactPrefix, 0) == 0;
    if (*c.got == '\0') {
      EXPECT_FALSE(anyKept);
      EXPECT_TRUE(rig.ctx.exitNotices.empty());
      continue;
    }
    ASSERT_TRUE(anyKept);
    // Stamped when it was kept, with what the radio said before the prompts.
    const std::string stamp = "\"12-22-2025\",14.235,\"USB\",\"00:01:0";
    EXPECT_EQ(file->second.substr(0, stamp.size()), stamp) << file->second;
    EXPECT_EQ(file->second.substr(stamp.size() + 3), std::string(c.got) + "\r\n") << file->second;
    ASSERT_EQ(rig.ctx.exitNotices.size(), 1u);
    EXPECT_EQ(rig.ctx.exitNotices[0], "the contact cut off while being logged is in " +
                                          file->first +
                                          "; complete its line and add it to STATION.LOG");
  }
}

TEST_F(LogMenu, DrawsTheScreenAndReadsTheRadio) {
  ctx.radio.address = 0x04;
  // Leaves at once, so the screen still shows the first drawing.
  rig.keys.type("9\r");
  logMenu(ctx);
  EXPECT_EQ(rig.screen.text(1, 1, 19), "Quillon V.3.3a     ");
  EXPECT_EQ(rig.screen.text(1, 20, 10), "12-22-2025");
  EXPECT_EQ(rig.screen.at(1, 1).fg, kCyan);
  EXPECT_EQ(rig.screen.text(2, 1, 28), kSecondTitle);
  EXPECT_EQ(rig.screen.text(4, 30, 19), "[ LOG MENU IC-735 ]");
  EXPECT_EQ(rig.screen.at(4, 30).fg, kBrightWhite);
  EXPECT_EQ(rig.screen.text(6, 25, 25), " 1.  Print Log (132 Wide)");
  EXPECT_EQ(rig.screen.text(10, 25, 24), " 9.  Return to Main Menu");
  EXPECT_EQ(rig.screen.at(8, 25).fg, kMagenta);
  EXPECT_EQ(rig.screen.text(12, 25, 19), "Input Menu Choice: ");
  EXPECT_EQ(rig.screen.at(12, 25).fg, kYellow);
  EXPECT_TRUE(rig.screen.softKeysShown());
  EXPECT_EQ(commandsSent(), (std::vector<int>{0x04, 0x03}));
}

TEST_F(LogMenu, HeadingIsCentredForTheCurrentRadio) {
  ctx.radio.address = 0x10;
  rig.keys.type("\x1b");
  logMenu(ctx);
  // The 24 characters start at (80 - 24) / 2 = 28. The IC-735 heading above has 19 and starts at
  // 30, rounded down from 30.5.
  EXPECT_EQ(rig.screen.text(4, 28, 24), "[ LOG MENU IC-275A/E/H ]");
  EXPECT_EQ(rig.screen.text(4, 27, 1), " ");
}

TEST_F(LogMenu, OnlyExactChoicesAct) {
  rig.files.contents[kStationLogName] = "";
  // "1 " and "01" are not taken for 1, and 5 and x are no choices. The last Enter, an empty
  // answer, leaves the menu.
  rig.keys.type("1 \r01\r5\rx\r\r");
  logMenu(ctx);
  EXPECT_EQ(rig.printer.jobs, 0);
  EXPECT_TRUE(rig.files.contents.count(kStationLogName));
  EXPECT_TRUE(rig.keys.bytes.empty());
  // Drawing the menu sends two commands, so more would mean that a wrong choice had drawn it
  // again.
  EXPECT_EQ(commandsSent().size(), 2u) << "drawn once";
}

TEST_F(LogMenu, ChoicesPrintPurgeLogAndShow) {
  rig.files.contents[kStationLogName] = "";
  // 3 logs a station, 1 prints it, 4 shows it (Enter ends the view), 2 purges, 9 leaves.
  rig.keys.type("3\rW1AW\r59\r59\rCT\rHiram\r1\r4\r\r2\r9\r");
  logMenu(ctx);
  EXPECT_EQ(rig.printer.jobs, 1);
  EXPECT_NE(rig.printer.output.find("W1AW"), std::string::npos);
  EXPECT_EQ(rig.files.contents.count(kStationLogName), 0u);
  // Drawn, LogStation's two reads, drawn again after the view.
  EXPECT_EQ(commandsSent(), (std::vector<int>{0x04, 0x03, 0x04, 0x03, 0x04, 0x03}));
  EXPECT_EQ(rig.screen.text(12, 25, 19), "Input Menu Choice: ");
}

TEST_F(LogMenu, PurgingAMissingLogLeavesTheMenuWithError53) {
  // No 9 follows, because the failure itself ends the menu.
  rig.keys.type("2\r");
  EXPECT_THROW(logMenu(ctx), Failure);
}

}  // namespace
}  // namespace quillon
