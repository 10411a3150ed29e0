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
  // A last line left without its end (an editor, an earlier append cut short) is ended first, or
  // the new record would run on from it. The line end goes out in the record's one write, so a
  // failure takes both back.
  int last = file.lastByte();
  // An end-of-file byte left by a DOS editor would hide this record and every later one from the
  // reader: the record takes its place, as a DOS program's append does.
  if (last == kEndOfFileByte && file.dropLastByte()) last = file.lastByte();
  const char* ending = last < 0 || last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
  file.write(ending + recordLine(record), loc);
}

bool LogReader::next(LogRecord& r) {
  // Empty lines hold no record.
  in_.skipLineEnds();
  if (in_.atEnd()) return false;
  // A line cut short leaves the rest of its fields empty rather than taking them from the record
  // on the next line.
  auto ended = [&] { return in_.lineEnded() && (in_.atEnd() || in_.recordStartsAhead()); };
  r = LogRecord{};
  r.date = in_.readText();
  if (!ended()) r.frequency = in_.readNumber();
  for (std::string* field :
       {&r.mode, &r.time, &r.call, &r.reportSent, &r.reportReceived, &r.qth, &r.name}) {
    if (ended()) break;
    *field = in_.readText();
  }
  return true;
}

}  // namespace quillon
