/*
 * Turns the text of the station log into a complete ADIF document held in memory. exportLog writes
 * the header, cuts the text into lines and has each parsed; recordFields then makes named fields
 * of the record, record spells them out in the chosen format, and trailer closes the document.
 * Which fields exist is decided in recordFields, while adiField and adxField decide how they are
 * written. A line that cannot be parsed is skipped with a message, and the export goes on with the
 * next one.
 */
#include "tools/adif/adif_export.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <variant>

#include "tools/adif/bands.hpp"
#include "tools/adif/log_line.hpp"
#include "tools/adif/pc_text.hpp"

namespace quillon::adif {

namespace {

constexpr std::string_view kEol = "\r\n";

std::string trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  // Text made only of blanks ends here, so the second search below always finds a character.
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// MM-DD-YYYY to YYYYMMDD; the line reader has checked the form.
std::string qsoDate(const std::string& d) {
  // 12-22-2025 becomes 20251222. The positions are fixed, and substr throws if the text is too
  // short to reach them, so the form has to be checked before this is called.
  return d.substr(6, 4) + d.substr(0, 2) + d.substr(3, 2);
}

std::string timeOn(const std::string& t) {
  // 13:45:07 becomes 134507, under the same condition of a checked form.
  return t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2);
}

// The radio tunes in whole hertz; what the log holds beyond that is the tuning nudge and the
// rounding of the number, not information.
std::string mhzText(int64_t hertz) {
  char buf[32];
  // Whole numbers keep binary rounding out of the text. Six decimals are always printed, so
  // 14,074,000 gives 14.074000 and then 14.074. The value must not be negative, as the remainder
  // would then carry a sign of its own.
  std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(hertz / 1'000'000),
                static_cast<long long>(hertz % 1'000'000));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  // The zeros stop at the point, so 10,000,000 goes from 10.000000 to 10. and then to 10, keeping
  // its own zero.
  if (s.back() == '.') s.pop_back();
  return s;
}

struct AdifMode {
  std::string_view mode, submode;
};

// The program's modes; two blanks (a mode it does not know) is no mode at all.
std::optional<AdifMode> adifMode(const std::string& mode) {
  if (mode == "LSB") return AdifMode{"SSB", "LSB"};
  if (mode == "USB") return AdifMode{"SSB", "USB"};
  // The view refers to the caller's string, which has to outlive the result. recordFields holds it
  // in a local variable for that reason.
  if (mode == "AM" || mode == "CW" || mode == "FM" || mode == "RTTY") return AdifMode{mode, {}};
  return std::nullopt;
}

// ADI: <NAME:length>data, the length counted in bytes (one a character, as ADI is ASCII).
void adiField(std::string& out, const Field& f) {
  out += '<';
  out += f.name;
  out += ':';
  // The blank written after the value is not part of the length: 14.074 is written as FREQ with
  // length 6, and a reader passes over what follows until the next tag.
  out += std::to_string(f.value.size());
  out += '>';
  out += f.value;
  out += ' ';
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  // One pass over the original characters, so the ampersand of an inserted entity is not escaped
  // again. Quotes can stay as they are because the text is only used between tags, not in
  // attributes.
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

void adxField(std::string& out, const Field& f, std::string_view indent) {
  out += indent;
  out += '<';
  out += f.name;
  out += '>';
  out += xmlEscaped(f.value);
  out += "</";
  out += f.name;
  out += '>';
  out += kEol;
}

std::vector<Field> headerFields(std::string_view programVersion) {
  return {{"ADIF_VER", std::string(kAdifVersion)},
          {"PROGRAMID", std::string(kProgramId)},
          {"PROGRAMVERSION", std::string(programVersion)}};
}

std::string header(Format format, std::string_view programVersion) {
  std::string out;
  if (format == Format::kAdi) {
    // ADIF takes a file that opens with a tag as having no header, so some plain text has to come
    // first.
    out = "Quillon station log, exported by quillon-adif";
    out += kEol;
    for (const Field& f : headerFields(programVersion)) adiField(out, f);
    out += "<EOH>";
    out += kEol;
    return out;
  }
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  out += kEol;
  out += "<ADX>";
  out += kEol;
  out += "  <HEADER>";
  out += kEol;
  for (const Field& f : headerFields(programVersion)) adxField(out, f, "    ");
  out += "  </HEADER>";
  out += kEol;
  // RECORDS and ADX stay open here and are closed by trailer, which therefore has to be called
  // with the same format.
  out += "  <RECORDS>";
  out += kEol;
  return out;
}

std::string record(Format format, const std::vector<Field>& fields) {
  std::string out;
  if (format == Format::kAdi) {
    for (const Field& f : fields) adiField(out, f);
    out += "<EOR>";
    out += kEol;
    return out;
  }
  out += "    <RECORD>";
  out += kEol;
  for (const Field& f : fields) adxField(out, f, "      ");
  out += "    </RECORD>";
  out += kEol;
  return out;
}

std::string trailer(Format format) {
  if (format == Format::kAdi) return {};
  return "  </RECORDS>" + std::string(kEol) + "</ADX>" + std::string(kEol);
}

}  // namespace

RecordFields recordFields(const LogRecord& r, Format format, std::vector<std::string>& notes) {
  RecordFields out;
  auto add = [&out](std::string_view name, std::string value) {
    // Dropping empty values here lets the callers below add a submode or band without testing it
    // first.
    if (!value.empty()) out.fields.push_back({name, std::move(value)});
  };
  // A typed text: ASCII in its own field; in ADX also as typed, where ASCII cannot hold it.
  auto text = [&](std::string_view name, std::string_view intlName, const std::string& pcText) {
    const std::string typed = trimmed(pcText);
    add(name, asciiOf(typed));
    if (isAscii(typed)) return;
    // Counts fields, not characters: a QTH with three accented letters adds one. The call and the
    // reports pass no second name, so even in ADX they appear only in ASCII.
    ++out.transliterated;
    if (format == Format::kAdx && !intlName.empty()) add(intlName, utf8Of(typed));
  };
  add("QSO_DATE", qsoDate(r.date));
  add("TIME_ON", timeOn(r.time));
  text("CALL", {}, r.call);
  if (trimmed(r.call).empty()) notes.push_back("no call; the contact is exported without one");
  // The comparison is false for zero, negative values and NaN, and isfinite keeps out infinity,
  // which has no rounded integer value.
  if (r.frequency > 0 && std::isfinite(r.frequency)) {
    // FREQ and BAND come from the same rounded hertz, so they cannot disagree near a band edge.
    // For example, 14.0740003 gives 14,074,000.
    const auto hertz = static_cast<int64_t>(std::llround(r.frequency * 1e6));
    add("FREQ", mhzText(hertz));
    add("BAND", std::string(bandOf(hertz)));
  } else {
    notes.push_back("no frequency, so no FREQ and BAND");
  }
  const std::string mode = trimmed(r.mode);
  if (const std::optional<AdifMode> m = adifMode(mode)) {
    add("MODE", std::string(m->mode));
    add("SUBMODE", std::string(m->submode));
  } else if (!mode.empty()) {
    // Reached only when the mode has something other than blanks in it. A blank mode is left out
    // without a note.
    notes.push_back("the mode \"" + asciiOf(r.mode) + "\" is not an ADIF mode, so no MODE");
  }
  text("RST_SENT", {}, r.reportSent);
  text("RST_RCVD", {}, r.reportReceived);
  text("QTH", "QTH_INTL", r.qth);
  text("COMMENT", "COMMENT_INTL", r.name);
  return out;
}

ExportResult exportLog(std::string_view text, std::string_view logName,
                       std::string_view programVersion, Format format) {
  ExportResult result;
  result.adif = header(format, programVersion);
  if (const size_t eof = text.find('\x1a'); eof != std::string_view::npos) {
    text = text.substr(0, eof);
  }
  const std::string where = std::string(logName) + ":";
  int lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    // A last line without an ending runs to the end of the text. The substr below may start
    // exactly there and yields nothing, at moves one past the end, and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // CR LF, or a lone LF or CR.
    at = end + (text.substr(end, 2) == kEol ? 2 : 1);
    // Counted before blank lines are passed over, so the numbers in the messages match the lines
    // of the log.
    ++lineNumber;
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;  // no contact there

    const std::string prefix = where + std::to_string(lineNumber) + ": ";
    auto parsed = parseLogLine(line);
    if (auto* e = std::get_if<LineError>(&parsed)) {
      result.messages.push_back(prefix + "skipped: " + e->why);
      ++result.skipped;
      continue;
    }
    // Collected anew for every line, so that each note gets the prefix of the line it came from.
    std::vector<std::string> notes;
    const RecordFields fields = recordFields(std::get<LogRecord>(parsed), format, notes);
    result.adif += record(format, fields.fields);
    ++result.exported;
    result.transliterated += fields.transliterated;
    for (const std::string& n : notes) result.messages.push_back(prefix + n);
  }
  // Written even when no record was exported, so an empty log still gives a complete document.
  result.adif += trailer(format);
  return result;
}

}  // namespace quillon::adif
