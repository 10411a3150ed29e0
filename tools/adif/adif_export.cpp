#include "tools/adif/adif_export.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "tools/adif/bands.hpp"
#include "tools/adif/pc_text.hpp"
#include "tools/adif/record_check.hpp"

namespace quillon::adif {

namespace {

constexpr std::string_view kEol = "\r\n";

// Without the blanks around it: in a PC text also the no-break blank (FFh), which reads as a
// blank on screen and in ASCII.
std::string trimmed(std::string_view s, std::string_view blanks = " ") {
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(blanks) - first + 1));
}
constexpr std::string_view kPcBlanks{" \xFF", 2};

// The log's text for the program's own reader, which takes a line end like a comma. It keeps
// the line it stands on, so that a record can be named by its first line and the reading can go
// on at the next line after a record that did not end with one.
class LogText : public InputFile {
 public:
  // The end-of-file byte ends the log for the program's reader too.
  explicit LogText(std::string_view text) : text_(text.substr(0, text.find('\x1a'))) {}
  int get() override {
    if (at_ >= text_.size()) return -1;
    if (endsLine(at_)) ++line_;
    return static_cast<unsigned char>(text_[at_++]);
  }
  int peek() override { return peekAt(0); }
  int peekAt(size_t n) override {
    return at_ + n < text_.size() ? static_cast<unsigned char>(text_[at_ + n]) : -1;
  }

  int line() const { return line_; }
  size_t offset() const { return at_; }
  // Lines of nothing but blanks hold no contact; the program's reader would take each for one
  // empty item.
  void passBlankLines() {
    for (size_t i = at_;; ++i) {
      if (i >= text_.size()) {
        at_ = i;
        return;
      }
      if (text_[i] == ' ' || text_[i] == '\t') continue;
      if (text_[i] != '\r' && text_[i] != '\n') return;
      if (endsLine(i)) {
        at_ = i + 1;
        ++line_;
      }
    }
  }
  // The last item read ended with its line (or with the log).
  bool atLineStart() const {
    return at_ == 0 || at_ >= text_.size() || text_[at_ - 1] == '\n' || text_[at_ - 1] == '\r';
  }
  // Goes on at the start of the line after the one that `from` (on line `lineOfFrom`) is on.
  void passLineOf(size_t from, int lineOfFrom) {
    at_ = from;
    line_ = lineOfFrom;
    while (at_ < text_.size() && !endsLine(at_)) ++at_;
    if (at_ < text_.size()) {
      ++at_;
      ++line_;
    }
  }

 private:
  // CR LF, a lone CR or a lone LF ends a line; the byte at i is its last.
  bool endsLine(size_t i) const {
    return text_[i] == '\n' ||
           (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'));
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
};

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
    if (!value.empty()) out.fields.push_back({name, std::move(value)});
  };
  // A typed text: ASCII in its own field; in ADX also as typed, where ASCII cannot hold it.
  auto text = [&](std::string_view name, std::string_view intlName, const std::string& pcText) {
    // Trimmed once written in ASCII, where the no-break blank has become a blank.
    add(name, trimmed(asciiOf(pcText)));
    const std::string typed = trimmed(pcText, kPcBlanks);
    if (isAscii(typed)) return;
    ++out.transliterated;
    if (format == Format::kAdx && !intlName.empty()) add(intlName, utf8Of(typed));
  };
  add("QSO_DATE", qsoDate(r.date));
  add("TIME_ON", timeOn(r.time));
  text("CALL", {}, r.call);
  if (trimmed(r.call).empty()) notes.push_back("no call; the contact is exported without one");
  if (r.frequency > 0 && std::isfinite(r.frequency)) {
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
  LogText log(text);
  // The program's own reader, so that a record runs on over lines just as the log display
  // shows it.
  LogReader reader(log);
  const std::string where = std::string(logName) + ":";
  for (;;) {
    log.passBlankLines();
    const size_t start = log.offset();
    const int line = log.line();
    LogRecord contact;
    if (!reader.next(contact)) break;
    std::optional<std::string> why = whyNotAContact(contact);
    // Its ninth item ended inside a line: an item too many or too few, or a quote left open.
    // What follows on that line belongs to no record the program wrote, so the records after
    // it are read from the next line on, each whole again.
    if (!why && !log.atLineStart()) why = "the nine items end inside a line";
    const std::string prefix = where + std::to_string(line) + ": ";
    if (why) {
      result.messages.push_back(prefix + "skipped: " + *why);
      ++result.skipped;
      log.passLineOf(start, line);
      continue;
    }
    std::vector<std::string> notes;
    const RecordFields fields = recordFields(contact, format, notes);
    result.adif += record(format, fields.fields);
    ++result.exported;
    result.transliterated += fields.transliterated;
    for (const std::string& n : notes) result.messages.push_back(prefix + n);
  }
  result.adif += trailer(format);
  return result;
}

}  // namespace quillon::adif
