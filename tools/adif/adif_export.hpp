#pragma once
// STATION.LOG as an ADIF 3.1 file: a header, then one record per contact. ADI holds only ASCII,
// so the log's characters beyond it (bytes of the PC character set) are written as their
// nearest ASCII letters; ADX (XML in UTF-8) adds the text as typed in the _INTL fields.

#include <string>
#include <string_view>
#include <vector>

#include "records/station_log.hpp"

namespace quillon::adif {

inline constexpr std::string_view kAdifVersion = "3.1.4";
inline constexpr std::string_view kProgramId = "Quillon";

enum class Format { kAdi, kAdx };

struct Field {
  std::string_view name;
  std::string value;  // ASCII, or UTF-8 in an _INTL field
  bool operator==(const Field&) const = default;
};

struct RecordFields {
  std::vector<Field> fields;
  int transliterated = 0;  // ASCII fields that had characters beyond ASCII
};

// One contact's fields, the typed texts without their leading and trailing blanks. Fields with
// nothing in them are left out; _INTL fields only with Format::kAdx and only where the text has
// characters beyond ASCII. What could not be carried over (a mode outside the ADIF modes, no
// frequency, no call) is described in notes, one sentence each.
RecordFields recordFields(const LogRecord& record, Format format, std::vector<std::string>& notes);

struct ExportResult {
  std::string adif;                   // the whole file
  int exported = 0;                   // records written
  int skipped = 0;                    // lines that were not records
  int transliterated = 0;             // ASCII fields written in the nearest ASCII letters
  std::vector<std::string> messages;  // "STATION.LOG:7: skipped: ...", in line order
};

// The whole log, its lines ended by CR LF, LF or CR; a 1Ah byte ends it, as for the program.
// logName prefixes the messages.
ExportResult exportLog(std::string_view logText, std::string_view logName,
                       std::string_view programVersion, Format format = Format::kAdi);

}  // namespace quillon::adif
