#pragma once
// Log utilities: the log menu, logging a station, purging.

#include "console/context.hpp"

namespace quillon {

inline constexpr const char* kStationLogName = "STATION.LOG";

void logMenu(Context& ctx);     // main menu "l"
void logStation(Context& ctx);  // also L in the frequency menu
void purgeLog(Context& ctx);

}  // namespace quillon
