/*
 * Checks that log records survive the trip through text and back. recordLine turns a LogRecord
 * into one line ended by CR LF, and LogReader, driven by readAll over an in-memory file, turns
 * such text into records again. The reading cases feed it good lines, cut or wrapped ones and
 * plain noise, and compare the fields that come out. The last case writes through appendRecord to
 * the fake platform's files instead, with a failure switched on and then off.
 */
#include "records/station_log.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::FakeInputFile;

// The comma inside the place makes each round trip of this record also check that a quoted comma
// separates nothing.
LogRecord sample() {
  return {"12-22-2025", 14.235, "USB", "13:45:07", "W1AW", "59", "57", "Newington, CT", "Hiram"};
}

std::vector<LogRecord> readAll(const std::string& data) {
  FakeInputFile file(data);
  LogReader reader(file);
  std::vector<LogRecord> out;
  // One record serves every call of next, so a field the reader failed to clear would show up in
  // the record after it.
  LogRecord r;
  while (reader.next(r)) out.push_back(r);
  return out;
}

TEST(StationLog, ARecordIsOneLineOfNineItems) {
  EXPECT_EQ(recordLine(sample()),
            "\"12-22-2025\",14.235,\"USB\",\"13:45:07\",\"W1AW\",\"59\",\"57\",\"Newington, "
            "CT\",\"Hiram\"\r\n");
  LogRecord empty = sample();
  // An empty text is still written as a pair of quotes, which keeps the line at nine items.
  empty.call = empty.reportSent = empty.reportReceived = empty.qth = empty.name = "";
  EXPECT_EQ(recordLine(empty),
            "\"12-22-2025\",14.235,\"USB\",\"13:45:07\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(StationLog, RecordsReadBackInOrderWithCommasIntact) {
  LogRecord second = sample();
  // Compared exactly below, so the digits written must parse back to the same value.
  second.frequency = 1296.1;
  second.mode = "  ";
  second.call = "";
  // Double quotes come back as single ones, so this record is compared by field and not as a
  // whole.
  second.name = "op, \"Bob\"";
  const std::vector<LogRecord> got = readAll(recordLine(sample()) + recordLine(second));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], sample());
  EXPECT_EQ(got[1].frequency, 1296.1);
  EXPECT_EQ(got[1].mode, "  ");
  EXPECT_EQ(got[1].call, "");
  EXPECT_EQ(got[1].name, "op, 'Bob'");
}

TEST(StationLog, ADoubleQuoteInAnAnswerDoesNotShiftTheFields) {
  LogRecord r = sample();
  r.call = "K\"1";
  r.reportSent = "\"";
  const std::vector<LogRecord> got = readAll(recordLine(r));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].call, "K'1");
  EXPECT_EQ(got[0].reportSent, "'");
  // This field and the two after it would move if a quote in an answer ended its item early.
  EXPECT_EQ(got[0].reportReceived, "57");
  EXPECT_EQ(got[0].qth, "Newington, CT");
  EXPECT_EQ(got[0].name, "Hiram");
}

TEST(StationLog, ACutOffRecordReadsWithItsMissingFieldsEmpty) {
  EXPECT_TRUE(readAll("").empty());
  // The tail has neither a closing quote nor a line end, yet CW still counts as the mode.
  const std::vector<LogRecord> got = readAll(recordLine(sample()) + "\"01-02-2026\",7.05,\"CW");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].date, "01-02-2026");
  EXPECT_EQ(got[1].frequency, 7.05);
  EXPECT_EQ(got[1].mode, "CW");
  // The record before had 13:45:07 here, which must not linger.
  EXPECT_EQ(got[1].time, "");
  EXPECT_EQ(got[1].name, "");
}

// What an editor or a cut-off write left on a line never takes fields from the record on the next
// line, nor gives it any; a record wrapped over two lines still reads as one.
TEST(StationLog, ALineCutShortKeepsItsFieldsAndTheNextRecordIsWhole) {
  const std::string whole = recordLine(sample());
  struct Case {
    const char* what;
    std::string line;  // followed by a whole record
    std::vector<std::string> calls;
    // The first record's reportSent, empty where its line ended before that field; the wrapped
    // case finds 579 on its second line, as its five items and the next four make nine.
    std::string firstSent = "";
  } cases[] = {
      {"a line cut after a field",
       "\"01-02-2027\",3.6,\"LSB\",\"12:59:59\",\"TRUNC\"\r\n",
       {"TRUNC", "W1AW"}},
      {"a line cut inside a quoted field",
       "\"01-02-2027\",3.6,\"LSB\",\"12:59:59\",\"TRU\r\n",
       {"TRU", "W1AW"}},
      {"a line cut inside the number", "\"01-02-2027\",3.\n", {"", "W1AW"}},
      {"a record its writer wrapped after a field",
       "\"01-02-2027\",7.0305,\"CW\",\"10:05:00\",\"DL1XYZ\"\r\n\"579\",\"559\",\"Berlin\","
       "\"Jo\"\r\n",
       {"DL1XYZ", "W1AW"},
       "579"},
      {"empty lines", "\r\n\n\r\r\n", {"W1AW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The extra line end adds an empty line after the last record, which must not read as a record
    // either.
    const std::vector<LogRecord> got = readAll(c.line + whole + "\r\n");
    ASSERT_EQ(got.size(), c.calls.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].call, c.calls[i]);
    EXPECT_EQ(got.back(), sample());
    if (got.size() > 1) {
      EXPECT_EQ(got[0].reportSent, c.firstSent);
    }
  }
}

TEST(StationLog, NoiseAndHugeLinesReadWithBoundedFields) {
  // The fixed seed gives the same noise on every run.
  std::mt19937 gen(99);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(gen() & 0xFF);
  for (const std::string& data : {noise, std::string(1'000'000, 'z'),
                                  "\"" + std::string(1'000'000, 'q') + "\"," + "1,\"a\"\r\n"}) {
    // How many records come out is left open; only the length of their texts is checked.
    for (const LogRecord& r : readAll(data)) {
      for (const std::string* f : {&r.date, &r.mode, &r.time, &r.call, &r.reportSent,
                                   &r.reportReceived, &r.qth, &r.name}) {
        EXPECT_LE(f->size(), ItemReader::kMaxItem);
      }
    }
  }
}

TEST(StationLog, AFailedAppendLeavesTheEarlierRecords) {
  test::Rig rig;
  const std::string before = recordLine(sample());
  rig.files.contents[kStationLogName] = before;
  auto file = rig.files.openAppend(kStationLogName, Location::kLogAppendOpen);
  // Set after the open, so that it is the write that fails.
  rig.files.failNumber = 61;
  EXPECT_THROW(appendRecord(*file, sample(), Location::kLogAppendWrite), Failure);
  EXPECT_EQ(rig.files.contents[kStationLogName], before);
  rig.files.failNumber = 0;
  appendRecord(*file, sample(), Location::kLogAppendWrite);
  // The earlier record and the repeated append make two; the failed try adds none.
  EXPECT_EQ(readAll(rig.files.contents[kStationLogName]).size(), 2u);
}

}  // namespace
}  // namespace quillon
