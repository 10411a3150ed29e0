// Appending to STATION.LOG on real files, whatever state an earlier writer left its end in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/locations.hpp"
#include "platform/files/posix_files.hpp"
#include "records/station_log.hpp"
#include "unit/platform/disk_full_at.hpp"
#include "unit/platform/failure_number.hpp"
#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

using test::failureNumber;

LogRecord newContact() {
  return {"01-02-2027", 14.2, "USB", "13:05:00", "NEWCALL", "599", "579", "QTH", "NAME"};
}

// Left by an editor or a write cut short: the last record without its line end.
constexpr const char* kUnended = "\"01-02-2027\",3.6,\"LSB\",\"12:59:59\",\"TRUNC\"";

class StationLogAppend : public test::ScratchDirectory {
 protected:
  void append() {
    auto file = files.openAppend(kStationLogName, Location::kLogAppendOpen);
    appendRecord(*file, newContact(), Location::kLogAppendWrite);
    file->close(Location::kLogAppendWrite);
  }
  std::vector<LogRecord> readBack() {
    auto in = files.openRead(kStationLogName, Location::kLogReadOpen);
    LogReader reader(*in);
    std::vector<LogRecord> out;
    for (LogRecord r; reader.next(r);) out.push_back(r);
    return out;
  }
  PosixFiles files;
};

TEST_F(StationLogAppend, TheNewRecordStartsOnALineOfItsOwn) {
  const std::string line = recordLine(newContact());
  const std::string earlier = "\"01-01-2027\",7.05,\"LSB\",\"10:00:00\",\"G3XYZ\"";
  struct Case {
    const char* what;
    std::optional<std::string> before;  // none: no file
    std::string between;                // what goes before the new record
    std::vector<std::string> earlierCalls;
    bool endByteTaken = false;  // a last 1Ah byte gives way to the record
  } cases[] = {
      {"no file", std::nullopt, "", {}},
      {"an empty file", "", "", {}},
      {"ends in CR LF", earlier + "\r\n", "", {"G3XYZ"}},
      {"ends in a bare LF", earlier + "\n", "", {"G3XYZ"}},
      {"ends in a lone CR", earlier + "\r", "\n", {"G3XYZ"}},
      {"ends inside a record", kUnended, "\r\n", {"TRUNC"}},
      {"ends inside a quoted field",
       "\"01-02-2027\",3.6,\"LSB\",\"12:59:59\",\"TRU",
       "\r\n",
       {"TRU"}},
      {"ends inside a record after whole ones",
       earlier + "\r\n" + kUnended,
       "\r\n",
       {"G3XYZ", "TRUNC"}},
      {"ends in the end-of-file byte after CR LF", earlier + "\r\n\x1a", "", {"G3XYZ"}, true},
      {"ends in the end-of-file byte inside a record",
       kUnended + std::string("\x1a"),
       "\r\n",
       {"TRUNC"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(kStationLogName);
    if (c.before) put(kStationLogName, *c.before);
    append();
    std::string kept = c.before.value_or("");
    if (c.endByteTaken) kept.pop_back();
    EXPECT_EQ(contents(kStationLogName), kept + c.between + line);
    const std::vector<LogRecord> records = readBack();
    ASSERT_EQ(records.size(), c.earlierCalls.size() + 1);
    EXPECT_EQ(records.back(), newContact());
    for (size_t i = 0; i < c.earlierCalls.size(); ++i) {
      // Nothing of the new contact runs into an earlier record.
      EXPECT_EQ(records[i].call, c.earlierCalls[i]);
      EXPECT_EQ(records[i].reportSent + records[i].name, "");
    }
  }
}

// A full disk takes back the line end with the record: the file is as it was, and a later append
// that fits still ends the old line first. The contact itself is whole, for whoever keeps it.
TEST_F(StationLogAppend, AFailedAppendLeavesTheUnendedLineAsItWas) {
  put(kStationLogName, kUnended);
  auto file = files.openAppend(kStationLogName, Location::kLogAppendOpen);
  {
    // Room for the line end and a little of the record.
    test::DiskFullAt limit(std::string(kUnended).size() + 10);
    EXPECT_EQ(failureNumber([&] { appendRecord(*file, newContact(), Location::kLogAppendWrite); }),
              61);
    EXPECT_EQ(contents(kStationLogName), kUnended);
  }
  appendRecord(*file, newContact(), Location::kLogAppendWrite);
  file->close(Location::kLogAppendWrite);
  EXPECT_EQ(contents(kStationLogName), kUnended + std::string("\r\n") + recordLine(newContact()));
}

}  // namespace
}  // namespace quillon
