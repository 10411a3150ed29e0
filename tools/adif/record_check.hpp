#pragma once
// Whether a record of STATION.LOG, read as the program reads it, can be one ADIF contact. The
// program shows whatever it reads; ADIF needs a real date and time for every contact.

#include <optional>
#include <string>

#include "records/station_log.hpp"

namespace quillon::adif {

// Why the record cannot be exported ("the date \"13-07-2024\" is not MM-DD-YYYY"), or none. The
// date must be a real MM-DD-YYYY date, the time HH:MM:SS on the 24-hour clock.
std::optional<std::string> whyNotAContact(const LogRecord& record);

}  // namespace quillon::adif
