#include "tools/adif/adif_export.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <variant>

#include "tools/adif/bands.hpp"
#include "tools/adif/log_line.hpp"

namespace quillon::adif {

namespace {

constexpr std::string_view kEol = "\r\n";

// <NAME:length>data, the length counted in bytes; nothing for an empty value.
void field(std::string& out, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out += '<';
  out += name;
  out += ':';
  out += std::to_string(value.size());
  out += '>';
  out += value;
  out += ' ';
}

std::string trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// MM-DD-YYYY to YYYYMMDD; the line reader has checked the form.
std::string qsoDate(const std::string& d) {
  return d.substr(6, 4) + d.substr(0, 2) + d.substr(3, 2);
}

std::string timeOn(const std::string& t) {
  return t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2);
}

// The radio tunes in whole hertz; what the log holds beyond that is the tuning nudge and the
// rounding of the number, not information.
std::string mhzText(int64_t hertz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(hertz / 1'000'000),
                static_cast<long long>(hertz % 1'000'000));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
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
  if (mode == "AM" || mode == "CW" || mode == "FM" || mode == "RTTY") return AdifMode{mode, {}};
  return std::nullopt;
}

}  // namespace

std::string adifHeader(std::string_view programVersion) {
  std::string out = "Quillon station log, exported by quillon-adif";
  out += kEol;
  field(out, "ADIF_VER", kAdifVersion);
  field(out, "PROGRAMID", kProgramId);
  field(out, "PROGRAMVERSION", programVersion);
  out += "<EOH>";
  out += kEol;
  return out;
}

std::string adifRecord(const LogRecord& r, std::vector<std::string>& notes) {
  std::string out;
  field(out, "QSO_DATE", qsoDate(r.date));
  field(out, "TIME_ON", timeOn(r.time));
  field(out, "CALL", r.call);
  if (r.frequency > 0 && std::isfinite(r.frequency)) {
    const auto hertz = static_cast<int64_t>(std::llround(r.frequency * 1e6));
    field(out, "FREQ", mhzText(hertz));
    field(out, "BAND", bandOf(hertz));
  } else {
    notes.push_back("no frequency, so no FREQ and BAND");
  }
  const std::string mode = trimmed(r.mode);
  if (const std::optional<AdifMode> m = adifMode(mode)) {
    field(out, "MODE", m->mode);
    field(out, "SUBMODE", m->submode);
  } else if (!mode.empty()) {
    notes.push_back("the mode \"" + r.mode + "\" is not an ADIF mode, so no MODE");
  }
  field(out, "RST_SENT", r.reportSent);
  field(out, "RST_RCVD", r.reportReceived);
  field(out, "QTH", r.qth);
  field(out, "COMMENT", r.name);
  out += "<EOR>";
  out += kEol;
  return out;
}

ExportResult exportLog(std::string_view text, std::string_view logName,
                       std::string_view programVersion) {
  ExportResult result;
  result.adif = adifHeader(programVersion);
  if (const size_t eof = text.find('\x1a'); eof != std::string_view::npos) {
    text = text.substr(0, eof);
  }
  const std::string where = std::string(logName) + ":";
  int lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // CR LF, or a lone LF or CR.
    at = end + (text.substr(end, 2) == kEol ? 2 : 1);
    ++lineNumber;
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;  // no contact there

    const std::string prefix = where + std::to_string(lineNumber) + ": ";
    auto parsed = parseLogLine(line);
    if (auto* e = std::get_if<LineError>(&parsed)) {
      result.messages.push_back(prefix + "skipped: " + e->why);
      ++result.skipped;
      continue;
    }
    std::vector<std::string> notes;
    result.adif += adifRecord(std::get<LogRecord>(parsed), notes);
    ++result.exported;
    for (const std::string& n : notes) result.messages.push_back(prefix + n);
  }
  return result;
}

}  // namespace quillon::adif
