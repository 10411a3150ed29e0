#pragma once
// Log utilities: the log menu, logging a station, purging.

#include <string>
#include <string_view>

#include "core/context.hpp"

namespace quillon {

void logMenu(Context& ctx);     // main menu "l"
void logStation(Context& ctx);  // also L in the frequency menu
void purgeLog(Context& ctx);

// The heading of row 4 for the current radio (drawn centred on column 40).
std::string logMenuHeading(Context& ctx);
// An answer to a logging prompt as the record takes it: leading blanks dropped, cut at the first
// comma, or the text between a leading double quote and the next one.
std::string promptedAnswer(std::string_view line);

}  // namespace quillon
