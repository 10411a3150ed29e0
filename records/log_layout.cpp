/*
 * Turns a log record, or a page number with date and time, into one line of text for paper or
 * screen. printLog adds CR LF to these lines and displayLog places them on rows. Each layout
 * states its columns twice, as dashes in a header table and as widths in a record function, and
 * the two must be changed together.
 */
#include "records/log_layout.hpp"

#include <string>

#include "core/format.hpp"

namespace quillon {

namespace {

std::string blanks(int n) {
  return std::string(n, ' ');
}

// Four places before the point and three after ("  14.235").
std::string frequencyField(double mhz) {
  return numberField(mhz, 4, 3);
}

}  // namespace

// With the page line above them these make the kHeaderLines rows that pageRecords counts as used
// on a new page.
const char* const kPrintedHeaderLines[4] = {
    "=======================================================",
    "",
    "Date        Freq. mHZ  Mode    Time      Station     RST-S  RST-R QTH             "
    "Name/Comments                       QSL-S QSL-R",
    "----------  ---------  ------  --------  ----------- -----  ----- --------------- "
    "----------------------------------- ----- -----",
};

const char* const kScreenHeaderLines[4] = {
    "=======================================================",
    "",
    "Call      Freq. mHZ Mode RST-R Date       Time     Name            QTH         ",
    "-------- ---------- ---- ----- ---------- -------- --------------- ------------",
};

std::string printedHeader(int page, const std::string& date, const std::string& time) {
  return "\x0F"
         "Page " +
         numberField(page, 3) + blanks(7) + "Station Log Printed" + blanks(2) +
         textField(date, 10) + blanks(2) + textField(time, 8);
}

// The frequency's 3 blanks and 8 places fill the header's 2 blanks and 9 dashes, and the time's 9
// and 1 its 8 and 2, so the station starts in column 42 in both.
std::string printedRecordLine(const LogRecord& r) {
  return textField(r.date, 10) + blanks(3) + frequencyField(r.frequency) + blanks(2) +
         textField(r.mode, 6) + blanks(2) + textField(r.time, 9) + blanks(1) +
         textField(r.call, 11) + blanks(1) + textField(r.reportSent, 5) + blanks(2) +
         textField(r.reportReceived, 5) + blanks(1) + textField(r.qth, 15) + blanks(1) +
         textField(r.name, 35) + "  [ ]   [ ] ";
}

std::string screenHeader(int screen, const std::string& date, const std::string& time) {
  return "Screen " + numberField(screen, 2) + blanks(6) + "Station Log Display" + blanks(2) +
         textField(date, 10) + blanks(2) + textField(time, 8);
}

// The widths and blanks add up to 79, as the dashes do, so a line fits the 80 columns at which
// showAt cuts.
std::string screenRecordLine(const LogRecord& r) {
  return textField(r.call, 9) + blanks(2) + frequencyField(r.frequency) + blanks(1) +
         textField(r.mode, 4) + blanks(1) + textField(r.reportReceived, 5) + blanks(1) +
         textField(r.date, 10) + blanks(1) + textField(r.time, 8) + blanks(1) +
         textField(r.name, 15) + blanks(1) + textField(r.qth, 12);
}

}  // namespace quillon
