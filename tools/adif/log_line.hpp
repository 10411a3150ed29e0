#pragma once
// One line of STATION.LOG read strictly. The program's own reader is forgiving by design (a
// short record reads with empty fields, a line end counts as a comma, anything that is not a
// number reads as 0); an export must instead notice such a line, so it reads each line on its
// own and refuses what the program would not have written.

#include <string>
#include <string_view>
#include <variant>

#include "records/station_log.hpp"

namespace quillon::adif {

struct LineError {
  std::string why;  // "only 8 of the 9 items", ...
};

// The record of one line (without its line end), or why it is not one. The date must be a real
// MM-DD-YYYY date, the time HH:MM:SS on the 24-hour clock, the frequency a bare decimal number.
std::variant<LogRecord, LineError> parseLogLine(std::string_view line);

}  // namespace quillon::adif
