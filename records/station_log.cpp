/*
 * Turns a log record into a line of nine items and back; recordLine and LogReader::next must keep
 * the same field order, because the items carry no names.
 */
#include "records/station_log.hpp"

namespace quillon {

std::string recordLine(const LogRecord& r) {
  ItemWriter out;
  out.text(r.date)
      .number(r.frequency)
      .text(r.mode)
      .text(r.time)
      .text(r.call)
      .text(r.reportSent)
      .text(r.reportReceived)
      .text(r.qth)
      .text(r.name)
      .endLine();
  return out.str();
}

void appendRecord(OutputFile& file, const LogRecord& record, Location loc) {
  file.write(recordLine(record), loc);
}

bool LogReader::next(LogRecord& r) {
  if (in_.atEnd()) return false;
  r.date = in_.readText();
  r.frequency = in_.readNumber();
  r.mode = in_.readText();
  r.time = in_.readText();
  r.call = in_.readText();
  r.reportSent = in_.readText();
  r.reportReceived = in_.readText();
  r.qth = in_.readText();
  r.name = in_.readText();
  // Also true for a record cut short, so the caller gets what there is of it.
  return true;
}

}  // namespace quillon
