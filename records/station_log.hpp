#pragma once
// STATION.LOG: one record per contact, appended, read back in order.

#include <string>

#include "platform/platform.hpp"
#include "records/items.hpp"

namespace quillon {

inline constexpr const char* kStationLogName = "STATION.LOG";
// A contact STATION.LOG could not take is kept in a file of its own, named so and by the moment.
inline constexpr const char* kKeptContactPrefix = "STATION.LOG.unsaved-";

struct LogRecord {
  std::string date;      // MM-DD-YYYY
  double frequency = 0;  // MHz
  std::string mode;
  std::string time;  // HH:MM:SS
  std::string call;
  std::string reportSent;
  std::string reportReceived;
  std::string qth;
  std::string name;  // name and comments
  bool operator==(const LogRecord&) const = default;
};

// The record as one line of the file, CR LF included. A double quote in a field would split it
// and shift the fields after it when read back, so it is stored as an apostrophe.
std::string recordLine(const LogRecord& record);
// One write of the whole line, so a failed append leaves the earlier records as they were. A
// file whose last line has no line end gets CR LF (or the LF after a lone CR) first, in the same
// write.
void appendRecord(OutputFile& file, const LogRecord& record, Location loc);

// Yields the records of an open log one at a time. A record may go on over a line end (older
// writers wrapped long lines), but not into a line that begins a record of its own: a line or
// file cut off inside a record gives that record with its missing fields 0 or empty.
class LogReader {
 public:
  explicit LogReader(InputFile& file) : in_(file, ItemReader::QuotedItems::kEndBeforeARecord) {}
  bool next(LogRecord& record);

 private:
  ItemReader in_;
};

}  // namespace quillon
