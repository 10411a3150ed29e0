#pragma once
// The station log's printed and on-screen layouts, as pure functions of what they show (no line
// ends).

#include <string>

#include "records/station_log.hpp"

namespace quillon {

inline constexpr int kPrintPageLength = 60;
inline constexpr int kScreenPageLength = 23;
inline constexpr int kHeaderLines = 5;

// Condensed print (0Fh) and the page number right-aligned in three columns.
std::string printedHeader(int page, const std::string& date, const std::string& time);
std::string printedRecordLine(const LogRecord& record);
std::string screenHeader(int screen, const std::string& date, const std::string& time);
// The fifth column shows the report received, as its title RST-R says.
std::string screenRecordLine(const LogRecord& record);

// Header lines 2 to 5 of each layout.
extern const char* const kPrintedHeaderLines[4];
extern const char* const kScreenHeaderLines[4];

}  // namespace quillon
