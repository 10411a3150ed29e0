#pragma once
// STATION.LOG as an ADIF 3.1 file: a header, then one record per contact.

#include <string>
#include <string_view>
#include <vector>

#include "records/station_log.hpp"

namespace quillon::adif {

inline constexpr std::string_view kAdifVersion = "3.1.4";
inline constexpr std::string_view kProgramId = "Quillon";

// The header, ending in <EOH> and a line end.
std::string adifHeader(std::string_view programVersion);

// One contact as an ADIF record ending in <EOR> and a line end. Fields with nothing in them are
// left out. What could not be carried over (a mode outside the ADIF modes, no frequency) is
// described in notes, one sentence each.
std::string adifRecord(const LogRecord& record, std::vector<std::string>& notes);

struct ExportResult {
  std::string adif;                   // the whole file
  int exported = 0;                   // records written
  int skipped = 0;                    // lines that were not records
  std::vector<std::string> messages;  // "STATION.LOG:7: skipped: ...", in line order
};

// The whole log, its lines ended by CR LF, LF or CR; a 1Ah byte ends it, as for the program.
// logName prefixes the messages.
ExportResult exportLog(std::string_view logText, std::string_view logName,
                       std::string_view programVersion);

}  // namespace quillon::adif
