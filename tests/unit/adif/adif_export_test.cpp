// STATION.LOG to ADIF, checked through readers of its own written from the ADIF rules rather
// than against the writer's text: <NAME:length>data with the length in bytes, a header ended by
// <EOH>, records ended by <EOR>, names in any case.
#include "tools/adif/adif_export.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quillon::adif {
namespace {

using Fields = std::map<std::string, std::string>;

// What readAdif hands back. Field names are keyed in capitals, so the expectations need only one
// spelling whatever case the tag had. As the fields sit in a map, the order in which they were
// written is not checked.
struct AdifFile {
  std::string headerText;  // before the first tag
  Fields header;
  std::vector<Fields> records;
};

// The cast to unsigned char matters: toupper is undefined for a negative char, and bytes above 7Fh
// are negative where char is signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Fails the test (and returns none) on anything the rules do not allow.
std::optional<AdifFile> readAdif(const std::string& text) {
  AdifFile file;
  // Everything before the first '<' is taken as header text, so that text cannot itself hold a
  // '<'.
  size_t i = text.find('<');
  if (i == std::string::npos) {
    ADD_FAILURE() << "no tags at all";
    return std::nullopt;
  }
  file.headerText = text.substr(0, i);
  bool inHeader = !file.headerText.empty();  // a file may start with a record when no header
  // Collects the fields since the last end tag. It serves the header and the records alike: <EOH>
  // moves it into the header and <EOR> appends it to the records, and both then clear it.
  Fields current;
  while (i < text.size()) {
    if (text[i] != '<') {
      // Between fields only white space is expected from this writer.
      if (!std::isspace(static_cast<unsigned char>(text[i]))) {
        ADD_FAILURE() << "stray text at byte " << i;
        return std::nullopt;
      }
      ++i;
      continue;
    }
    // Only tags are searched for '>'. Data is stepped over by its length further down, so a '<' or
    // '>' inside a value is never taken for a tag. For "<QTH:7>Zuerich" the tag is "QTH:7", i
    // moves to the Z, and then seven bytes on to whatever follows.
    const size_t close = text.find('>', i);
    if (close == std::string::npos) {
      ADD_FAILURE() << "unclosed tag at byte " << i;
      return std::nullopt;
    }
    const std::string tag = text.substr(i + 1, close - i - 1);
    i = close + 1;
    // Without a colon, find gives npos and substr returns the whole tag, so end tags such as "EOR"
    // get their name here too.
    const std::string name = upper(tag.substr(0, tag.find(':')));
    if (tag.find(':') == std::string::npos) {
      // Each end tag counts in one state only. A second <EOH>, an <EOH> in a file that began with
      // a tag, and an <EOR> before the header has ended all reach the failure below.
      if (name == "EOH" && inHeader) {
        file.header = current;
        current.clear();
        inHeader = false;
      } else if (name == "EOR" && !inHeader) {
        file.records.push_back(current);
        current.clear();
      } else {
        ADD_FAILURE() << "unexpected <" << tag << ">";
        return std::nullopt;
      }
      continue;
    }
    const std::string lengthText = tag.substr(tag.find(':') + 1);
    const std::string digits = lengthText.substr(0, lengthText.find(':'));  // :type may follow
    // Checked before stoul, which throws when there is no number and would accept a sign or
    // leading blanks. "QTH:" and "QTH:-1" are reported as bad lengths here instead.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
      ADD_FAILURE() << "bad length in <" << tag << ">";
      return std::nullopt;
    }
    const size_t length = std::stoul(digits);
    // A field may end exactly at the last byte. Without this check substr would quietly return a
    // shorter value, and a wrong length could pass unnoticed.
    if (i + length > text.size()) {
      ADD_FAILURE() << "field " << name << " runs past the end";
      return std::nullopt;
    }
    // The map would otherwise let the second value overwrite the first, and the comparison of
    // whole records would not show that the field was written twice. The header is held to the
    // same rule.
    if (current.count(name)) {
      ADD_FAILURE() << "field " << name << " twice in one record";
      return std::nullopt;
    }
    current[name] = text.substr(i, length);
    i += length;
  }
  // Leftover fields fail the test, but the file is still returned, so the caller's own checks run
  // as well and add their detail.
  if (!current.empty()) ADD_FAILURE() << "fields after the last <EOR>";
  return file;
}

// One line of STATION.LOG as the program writes it.
std::string logLine(const std::string& date, const std::string& freq, const std::string& mode,
                    const std::string& time, const std::string& call, const std::string& sent,
                    const std::string& received, const std::string& qth, const std::string& name) {
  // Wraps the text in quotes without escaping anything. A test can therefore pass a quote inside
  // an answer to break out of the item, as the case with an item too many does. The frequency is
  // the one item written without quotes.
  auto q = [](const std::string& s) { return '"' + s + '"'; };
  return q(date) + "," + freq + "," + q(mode) + "," + q(time) + "," + q(call) + "," + q(sent) +
         "," + q(received) + "," + q(qth) + "," + q(name) + "\r\n";
}

// An empty log still yields a complete header. It is the base case: no records, nothing counted
// and nothing to report.
TEST(AdifExport, TheHeaderNamesTheAdifVersionAndTheProgram) {
  const ExportResult r = exportLog("", "STATION.LOG", "3.3a");
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->headerText.empty()) << "a header must begin with text, not a tag";
  // Compares the whole map, so an additional header field fails as well as a missing one. The
  // parentheses around Fields{...} keep the preprocessor from splitting the macro's arguments at
  // the commas inside the braces.
  EXPECT_EQ(f->header,
            (Fields{{"ADIF_VER", "3.1.4"}, {"PROGRAMID", "Quillon"}, {"PROGRAMVERSION", "3.3a"}}));
  EXPECT_TRUE(f->records.empty());
  EXPECT_EQ(r.exported, 0);
  EXPECT_TRUE(r.messages.empty());
}

// Follows three lines through every conversion. The log's month-day-year date is turned round
// (03-07-2024 becomes 20240307), the time loses its colons, the band comes from the frequency, and
// USB becomes mode SSB with submode USB, while CW and FM get no submode. Whole records are
// compared, so an unexpected field fails too.
TEST(AdifExport, EachContactBecomesOneRecordWithEveryField) {
  const std::string log =
      logLine("03-07-2024", "14.2001", "USB", "18:04:09", "G3XYZ", "59", "57", "London",
              "Smith, John") +  // typed between quotes: the comma belongs to the answer
      logLine("12-31-2023", "7.0406", "CW", "23:59:59", "DL1ABC", "599", "579", "Berlin", "Hans") +
      logLine("02-29-2024", "145.5", "FM", "00:00:00", "W1AW", "", "", "", "");
  const ExportResult r = exportLog(log, "STATION.LOG", "3.3a");
  EXPECT_EQ(r.exported, 3);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_TRUE(r.messages.empty());
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->records.size(), 3u);
  EXPECT_EQ(f->records[0], (Fields{{"QSO_DATE", "20240307"},
                                   {"TIME_ON", "180409"},
                                   {"CALL", "G3XYZ"},
                                   {"FREQ", "14.2001"},
                                   {"BAND", "20m"},
                                   {"MODE", "SSB"},
                                   {"SUBMODE", "USB"},
                                   {"RST_SENT", "59"},
                                   {"RST_RCVD", "57"},
                                   {"QTH", "London"},
                                   {"COMMENT", "Smith, John"}}));
  EXPECT_EQ(f->records[1], (Fields{{"QSO_DATE", "20231231"},
                                   {"TIME_ON", "235959"},
                                   {"CALL", "DL1ABC"},
                                   {"FREQ", "7.0406"},
                                   {"BAND", "40m"},
                                   {"MODE", "CW"},
                                   {"RST_SENT", "599"},
                                   {"RST_RCVD", "579"},
                                   {"QTH", "Berlin"},
                                   {"COMMENT", "Hans"}}));
  // Empty answers are left out, not written as empty fields.
  EXPECT_EQ(f->records[2], (Fields{{"QSO_DATE", "20240229"},
                                   {"TIME_ON", "000000"},
                                   {"CALL", "W1AW"},
                                   {"FREQ", "145.5"},
                                   {"BAND", "2m"},
                                   {"MODE", "FM"}}));
}

// The count is of fields, not of characters. The first line has three such fields (call, QTH and
// comment) and the second has two (the sent report and QTH), which makes 5, although the first
// comment alone holds five bytes beyond ASCII.
TEST(AdifExport, AdiHoldsOnlyAsciiAndSaysHowManyFieldsWereTransliterated) {
  // The log holds bytes of the PC character set: J\x94rg is Jörg, Z\x81rich Zürich.
  const std::string log =
      logLine("01-02-2024", "3.7", "LSB", "01:02:03", "OH2\x8E\x99", "59", "59", "Z\x81rich",
              "J\x94rg M\x81ller, Zo\x89 <at> \x82"
              "cole \xE1") +
      logLine("01-03-2024", "3.7", "LSB", "01:02:03", "OH2AB", "5\xFB", "", "Caf\x82", "");
  const ExportResult r = exportLog(log, "STATION.LOG", "3.3a");
  // Looks at the raw output rather than the parsed values, so header text and tags are covered
  // too. Where char is signed, a byte above 7Fh is negative and fails c >= 0x20; where it is
  // unsigned, it fails c < 0x7F.
  for (const char c : r.adif) {
    ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c) << "\n" << r.adif;
  }
  // The length has to be that of the text after transliteration: Z\x81rich is 6 bytes in the log,
  // but Zuerich is 7. A length taken too early would cut the value and leave a stray "h" behind
  // it.
  EXPECT_NE(r.adif.find("<QTH:7>Zuerich"), std::string::npos) << r.adif;
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->records.size(), 2u);
  EXPECT_EQ(f->records[0].at("CALL"), "OH2AeOe");
  EXPECT_EQ(f->records[0].at("QTH"), "Zuerich");
  // The "<at>" comes through unchanged because ADI data is delimited by its length and needs no
  // escapes.
  EXPECT_EQ(f->records[0].at("COMMENT"), "Joerg Mueller, Zoe <at> ecole ss");
  EXPECT_EQ(f->records[0].count("QTH_INTL"), 0u) << "no _INTL fields in ADI";
  EXPECT_EQ(f->records[1].at("RST_SENT"), "5?");  // a square root has no letter
  EXPECT_EQ(f->records[1].at("QTH"), "Cafe");
  EXPECT_EQ(r.transliterated, 5);
}

// PC bytes as they stand in the log, and the ASCII text that must come out for them. One byte may
// become two letters, so the two strings can differ in length.
struct TransliterationCase {
  const char* pc;
  const char* ascii;
};

// Sends each group of bytes through a whole export in the QTH item and reads it back. A byte
// without a letter of its own gives exactly one '?', so five such bytes give five marks.
TEST(AdifExport, EachPcLetterBecomesItsNearestAsciiLetters) {
  // A hex escape in a C++ string takes in every hex digit that follows. That is why "a\xFF" and
  // "b" are separate literals: written together, the b would become part of the escape.
  const TransliterationCase cases[] = {
      {"\x84\x94\x81\x8E\x99\x9A\xE1", "aeoeueAeOeUess"},
      {"\x82\x8A\x88\x89\x90", "eeeeE"},
      {"\x80\x87\xA4\xA5\x86\x8F\x91\x92\x98", "CcnNaAaeAEy"},
      {"\xA0\xA1\xA2\xA3\x85\x8D\x95\x97",
       "aioua"
       "iou"},
      {"\x9C\xB3\xDB\xF8\xAB", "?????"},  // pound, box line, block, degree, one half
      {"\x03\x1B\x7F", "???"},            // pictures of the control range
      {"a\xFF"
       "b",
       "a b"},  // the no-break blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pc);
    const ExportResult r = exportLog(
        logLine("01-02-2024", "3.7", "LSB", "01:02:03", "K1A", "", "", c.pc, ""), "L", "3.3a");
    const std::optional<AdifFile> f = readAdif(r.adif);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->records.size(), 1u);
    EXPECT_EQ(f->records[0].at("QTH"), c.ascii);
  }
}

// Only the outer blanks go: the two blanks inside "Hiram  Percy" stay. A call of blanks alone is
// empty once trimmed, so CALL is left out, yet the contact still counts as exported and brings one
// message.
TEST(AdifExport, TypedTextsLoseTheirOuterBlanksAndAnEmptyCallIsNamed) {
  const std::string log = logLine("01-02-2024", "3.7", "LSB", "01:02:03", "  W1AW  ", " 59 ",
                                  "57  ", "  Newington ", "  Hiram  Percy  ") +
                          logLine("01-02-2024", "3.7", "LSB", "01:04:00", "   ", "", "", "", "");
  const ExportResult r = exportLog(log, "STATION.LOG", "3.3a");
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->records.size(), 2u);
  EXPECT_EQ(f->records[0].at("CALL"), "W1AW");
  EXPECT_EQ(f->records[0].at("RST_SENT"), "59");
  EXPECT_EQ(f->records[0].at("RST_RCVD"), "57");
  EXPECT_EQ(f->records[0].at("QTH"), "Newington");
  EXPECT_EQ(f->records[0].at("COMMENT"), "Hiram  Percy");
  // Still exported, and named on standard error.
  EXPECT_EQ(f->records[1].count("CALL"), 0u);
  EXPECT_EQ(f->records[1].at("TIME_ON"), "010400");
  EXPECT_EQ(r.exported, 2);
  ASSERT_EQ(r.messages.size(), 1u);
  // rfind with position 0 can match only at the very start, so this tests the beginning of the
  // message and leaves the rest of its wording free. The number after the name is the line in the
  // log, counted from 1.
  EXPECT_EQ(r.messages[0].rfind("STATION.LOG:2: no call", 0), 0u) << r.messages[0];
}

// The records of an ADX file as this writer lays it out: one element a line inside <RECORD>,
// the XML escapes undone.
std::vector<Fields> readAdxRecords(const std::string& xml) {
  std::vector<Fields> records;
  // [\s\S] is used because '.' does not match line ends in this regex grammar. The lazy *? stops
  // at the first </RECORD>; a greedy match would swallow all the records as one.
  static const std::regex kRecord(R"(<RECORD>([\s\S]*?)</RECORD>)");
  // \1 demands a closing tag of the same name. [^<]* relies on '<' being escaped inside values: an
  // unescaped one would make the element fail to match, and its field would be missing from the
  // result.
  static const std::regex kElement(R"(<([A-Z_]+)>([^<]*)</\1>)");
  for (auto r = std::sregex_iterator(xml.begin(), xml.end(), kRecord); r != std::sregex_iterator();
       ++r) {
    Fields fields;
    const std::string body = (*r)[1].str();
    for (auto e = std::sregex_iterator(body.begin(), body.end(), kElement);
         e != std::sregex_iterator(); ++e) {
      std::string value = (*e)[2].str();
      // &amp; has to be undone last. The escaped text "&amp;lt;" stands for a literal "&lt;"; with
      // &amp; undone first, the next step would turn it into "<".
      for (const auto& [entity, c] :
           {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (size_t at; (at = value.find(entity)) != std::string::npos;)
          value.replace(at, entity.size(), c);
      }
      fields[(*e)[1].str()] = value;
    }
    records.push_back(fields);
  }
  return records;
}

// ADX carries both forms of a text: the plain field holds the ASCII version, and the _INTL field
// the original as UTF-8. The first QTH also shows that the outer blanks are trimmed in both.
TEST(AdifExport, AdxIsXmlInUtf8WithTheTextAsTypedInTheIntlFields) {
  const std::string log =
      logLine("03-07-2024", "14.2001", "USB", "18:04:09", "OH2AB", "59", "57", " Z\x81rich ",
              "J\x94rg M\x81ller, Zo\x89 & <Co>") +
      logLine("03-08-2024", "7.0406", "CW", "23:59:59", "DL1ABC", "599", "", "Berlin", "Hans");
  const ExportResult r = exportLog(log, "STATION.LOG", "3.3a", Format::kAdx);
  EXPECT_EQ(r.adif.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ADX>\r\n", 0), 0u)
      << r.adif;
  EXPECT_NE(r.adif.find("<ADIF_VER>3.1.4</ADIF_VER>"), std::string::npos) << r.adif;
  EXPECT_NE(r.adif.find("<PROGRAMID>Quillon</PROGRAMID>"), std::string::npos) << r.adif;
  // 22 is the length of the expected ending: 14 bytes for the indented </RECORDS> with its line
  // end and 8 for </ADX> with its own. Nothing may follow it.
  EXPECT_EQ(r.adif.substr(r.adif.size() - 22), "  </RECORDS>\r\n</ADX>\r\n");
  const std::vector<Fields> records = readAdxRecords(r.adif);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (Fields{{"QSO_DATE", "20240307"},
                                {"TIME_ON", "180409"},
                                {"CALL", "OH2AB"},
                                {"FREQ", "14.2001"},
                                {"BAND", "20m"},
                                {"MODE", "SSB"},
                                {"SUBMODE", "USB"},
                                {"RST_SENT", "59"},
                                {"RST_RCVD", "57"},
                                {"QTH", "Zuerich"},
                                {"QTH_INTL", "Z\u00fcrich"},
                                {"COMMENT", "Joerg Mueller, Zoe & <Co>"},
                                {"COMMENT_INTL", "J\u00f6rg M\u00fcller, Zo\u00eb & <Co>"}}));
  // Text that ASCII holds needs no _INTL field.
  EXPECT_EQ(records[1], (Fields{{"QSO_DATE", "20240308"},
                                {"TIME_ON", "235959"},
                                {"CALL", "DL1ABC"},
                                {"FREQ", "7.0406"},
                                {"BAND", "40m"},
                                {"MODE", "CW"},
                                {"RST_SENT", "599"},
                                {"QTH", "Berlin"},
                                {"COMMENT", "Hans"}}));
  // QTH and COMMENT of the first record. The '&' and '<' in that comment are ASCII, so escaping
  // them does not count as transliteration.
  EXPECT_EQ(r.transliterated, 2);
}

// Trimming has to treat FFh as a blank before a field is judged to be ASCII or not. "W1AW\xFF" is
// then just "W1AW" and is not counted, while the FFh between Hiram and Percy remains and makes the
// comment the one field that counts.
TEST(AdifExport, TheNoBreakBlankIsTrimmedLikeAnyBlank) {
  // FFh, the PC's no-break blank, is a blank once in ASCII: at either end it goes too, and a
  // field that had nothing else beyond ASCII counts as ASCII.
  const std::string log = logLine("01-02-2024", "3.7", "LSB", "01:02:03", "W1AW\xFF", "59 \xFF",
                                  "\xFF"
                                  "57",
                                  "Newington\xFF ", " \xFFHiram\xFFPercy\xFF ");
  for (const Format format : {Format::kAdi, Format::kAdx}) {
    const ExportResult r = exportLog(log, "STATION.LOG", "3.3a", format);
    EXPECT_EQ(r.transliterated, 1);  // the comment, for its no-break blank inside
    // Filled by whichever reader suits the format, so the checks after the branches hold for ADI
    // and ADX alike.
    Fields got;
    if (format == Format::kAdi) {
      const std::optional<AdifFile> f = readAdif(r.adif);
      ASSERT_TRUE(f);
      ASSERT_EQ(f->records.size(), 1u);
      got = f->records[0];
    } else {
      const std::vector<Fields> records = readAdxRecords(r.adif);
      ASSERT_EQ(records.size(), 1u);
      got = records[0];
      EXPECT_EQ(got.count("QTH_INTL"), 0u);
      // The UTF-8 form keeps the inner no-break blank as U+00A0, while the plain COMMENT has an
      // ordinary blank in its place.
      EXPECT_EQ(got.at("COMMENT_INTL"), "Hiram\u00A0Percy");
    }
    EXPECT_EQ(got.at("CALL"), "W1AW");
    EXPECT_EQ(got.at("RST_SENT"), "59");
    EXPECT_EQ(got.at("RST_RCVD"), "57");
    EXPECT_EQ(got.at("QTH"), "Newington");
    EXPECT_EQ(got.at("COMMENT"), "Hiram Percy");
  }
}

// Two different ways to end up without a MODE: a blank mode is normal and says nothing, while an
// unknown one such as FM-N brings a message. Either way the contact is still exported.
TEST(AdifExport, ModesMapOntoTheAdifModes) {
  const struct {
    const char* logMode;
    std::optional<std::string> mode, submode;
    bool noted;
  } cases[] = {
      {"LSB", "SSB", "LSB", false},
      {"USB", "SSB", "USB", false},
      {"AM", "AM", std::nullopt, false},
      {"CW", "CW", std::nullopt, false},
      {"FM", "FM", std::nullopt, false},
      {"RTTY", "RTTY", std::nullopt, false},
      {"  ", std::nullopt, std::nullopt, false},   // the program's "none of these"
      {"FM-N", std::nullopt, std::nullopt, true},  // hand-edited: said on stderr, not guessed
  };
  for (const auto& c : cases) {
    const ExportResult r =
        exportLog(logLine("05-05-2024", "28.5", c.logMode, "10:00:00", "K1ABC", "", "", "", ""),
                  "STATION.LOG", "3.3a");
    const std::optional<AdifFile> f = readAdif(r.adif);
    ASSERT_TRUE(f) << c.logMode;
    ASSERT_EQ(f->records.size(), 1u) << c.logMode;
    const Fields& rec = f->records[0];
    // An absent field becomes nullopt, which keeps it distinct from a field that was written with
    // an empty value.
    EXPECT_EQ(rec.count("MODE") ? std::optional(rec.at("MODE")) : std::nullopt, c.mode)
        << c.logMode;
    EXPECT_EQ(rec.count("SUBMODE") ? std::optional(rec.at("SUBMODE")) : std::nullopt, c.submode)
        << c.logMode;
    EXPECT_EQ(r.messages.size(), c.noted ? 1u : 0u) << c.logMode;
    if (c.noted) {
      EXPECT_EQ(r.messages[0].rfind("STATION.LOG:1: ", 0), 0u) << r.messages[0];
    }
  }
}

TEST(AdifExport, EveryBandEdgeBelongsToItsBand) {
  // The ADIF 3.1.4 band enumeration, lower and upper edges in MHz, both included, and a
  // frequency a hertz outside each edge that lies in no band.
  const struct {
    const char* band;
    const char* low;
    const char* high;
    const char* belowLow;
    const char* aboveHigh;
  } bands[] = {
      {"2190m", "0.1357", "0.1378", "0.135699", "0.137801"},
      {"630m", "0.472", "0.479", "0.471999", "0.479001"},
      {"560m", "0.501", "0.504", "0.500999", "0.504001"},
      {"160m", "1.8", "2", "1.799999", "2.000001"},
      {"80m", "3.5", "4", "3.499999", "4.000001"},
      {"60m", "5.06", "5.45", "5.059999", "5.450001"},
      {"40m", "7", "7.3", "6.999999", "7.300001"},
      {"30m", "10.1", "10.15", "10.099999", "10.150001"},
      {"20m", "14", "14.35", "13.999999", "14.350001"},
      {"17m", "18.068", "18.168", "18.067999", "18.168001"},
      {"15m", "21", "21.45", "20.999999", "21.450001"},
      {"12m", "24.89", "24.99", "24.889999", "24.990001"},
      {"10m", "28", "29.7", "27.999999", "29.700001"},
      {"8m", "40", "45", "39.999999", "45.000001"},
      {"6m", "50", "54", "49.999999", nullptr},  // 5m starts a hertz above 6m
      {"5m", "54.000001", "69.9", nullptr, "69.900001"},
      {"4m", "70", "71", "69.999999", "71.000001"},
      {"2m", "144", "148", "143.999999", "148.000001"},
      {"1.25m", "222", "225", "221.999999", "225.000001"},
      {"70cm", "420", "450", "419.999999", "450.000001"},
      {"33cm", "902", "928", "901.999999", "928.000001"},
      {"23cm", "1240", "1300", "1239.999999", "1300.000001"},
      {"13cm", "2300", "2450", "2299.999999", "2450.000001"},
      {"9cm", "3300", "3500", "3299.999999", "3500.000001"},
      {"6cm", "5650", "5925", "5649.999999", "5925.000001"},
      {"3cm", "10000", "10500", "9999.999999", "10500.000001"},
      {"1.25cm", "24000", "24250", "23999.999999", "24250.000001"},
      {"6mm", "47000", "47200", "46999.999999", "47200.000001"},
      {"4mm", "75500", "81000", "75499.999999", "81000.000001"},
      {"2.5mm", "119980", "123000", "119979.999999", "123000.000001"},
      {"2mm", "134000", "149000", "133999.999999", "149000.000001"},
      {"1mm", "241000", "250000", "240999.999999", "250000.000001"},
      {"submm", "300000", "7500000", "299999.999999", "7500000.000001"},
  };
  // All the frequencies go into one log and one export. The records come out in log order, so
  // expected[i] belongs to records[i]. The 33 bands give four lines each, less the two null
  // entries, which makes 130.
  std::string log;
  std::vector<std::pair<std::string, std::string>> expected;  // frequency, band ("" for none)
  for (const auto& b : bands) {
    for (const char* f : {b.low, b.high, b.belowLow, b.aboveHigh}) {
      // Null marks the edge shared by 6m and 5m: a hertz above 54 MHz is 54.000001, already the
      // lower edge of 5m, so there is no frequency between them to test.
      if (f == nullptr) continue;
      log += logLine("06-01-2024", f, "CW", "12:00:00", "N0CALL", "", "", "", "");
      // This compares pointers, not text. It works because f is a copy of one of the four pointers
      // in b, and the four texts of a band differ from each other.
      expected.emplace_back(f, f == b.low || f == b.high ? b.band : "");
    }
  }
  const ExportResult r = exportLog(log, "STATION.LOG", "3.3a");
  const std::optional<AdifFile> file = readAdif(r.adif);
  ASSERT_TRUE(file);
  // Fatal, because the loop below indexes the records by the position of the expectation.
  ASSERT_EQ(file->records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Fields& rec = file->records[i];
    EXPECT_EQ(rec.at("FREQ"), expected[i].first);
    // An absent BAND reads as "", the same value the table of expectations uses for a frequency
    // outside every band.
    const std::string band = rec.count("BAND") ? rec.at("BAND") : "";
    EXPECT_EQ(band, expected[i].second) << expected[i].first << " MHz";
  }
}

TEST(AdifExport, FrequenciesAreWholeHertzWithoutTrailingZeros) {
  const struct {
    const char* logged;
    const char* freq;
  } cases[] = {
      {"14.2000003", "14.2"},  // the tuning nudge of 0.3 Hz is not part of the frequency
      {"14.23499965667725", "14.235"}, {"1296.1", "1296.1"}, {"28", "28"}, {".5", "0.5"},
  };
  for (const auto& c : cases) {
    const ExportResult r =
        exportLog(logLine("06-01-2024", c.logged, "AM", "12:00:00", "N0CALL", "", "", "", ""),
                  "STATION.LOG", "3.3a");
    const std::optional<AdifFile> f = readAdif(r.adif);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->records.size(), 1u);
    EXPECT_EQ(f->records[0].at("FREQ"), c.freq) << c.logged;
  }
}

// A frequency of 0 means that none was logged. The contact is kept without the two fields that
// depend on it, and a single message says so.
TEST(AdifExport, NoFrequencyLeavesOutFreqAndBandAndSaysSo) {
  const ExportResult r = exportLog(
      logLine("06-01-2024", "0", "USB", "12:00:00", "N0CALL", "", "", "", ""), "LOG", "3.3a");
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->records.size(), 1u);
  EXPECT_EQ(f->records[0].count("FREQ"), 0u);
  EXPECT_EQ(f->records[0].count("BAND"), 0u);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].rfind("LOG:1: ", 0), 0u) << r.messages[0];
}

TEST(AdifExport, ARecordThatIsNotAContactIsReportedWithItsLineAndSkipped) {
  const std::string good =
      logLine("03-07-2024", "14.2001", "USB", "18:04:09", "G3XYZ", "59", "57", "", "");
  const struct {
    const char* what;
    std::string line;
  } bad[] = {
      // The nine items end inside a line: the rest of it is no record; the next line is.
      {"an item too many",
       logLine("03-07-2024", "14.2", "USB", "18:04:09", "G3XYZ", "59", "57", "", "\",\"extra")},
      // No date or time of a contact.
      {"a month 13", logLine("13-07-2024", "14.2", "USB", "18:04:09", "G3XYZ", "", "", "", "")},
      {"February 29 of 2023",
       logLine("02-29-2023", "14.2", "USB", "18:04:09", "G3XYZ", "", "", "", "")},
      {"an hour 24", logLine("03-07-2024", "14.2", "USB", "24:00:00", "G3XYZ", "", "", "", "")},
      {"a two-digit year", logLine("03-07-24", "14.2", "USB", "18:04:09", "G3XYZ", "", "", "", "")},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    const ExportResult r = exportLog(good + b.line + good, "STATION.LOG", "3.3a");
    EXPECT_EQ(r.exported, 2);
    EXPECT_EQ(r.skipped, 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].rfind("STATION.LOG:2: skipped: ", 0), 0u) << r.messages[0];
    const std::optional<AdifFile> f = readAdif(r.adif);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->records.size(), 2u);
    // Both come from the same text, so any piece of the bad line that leaked into a neighbour
    // would make them differ.
    EXPECT_EQ(f->records[0], f->records[1]) << "the good records on either side are whole";
  }
}

TEST(AdifExport, RecordsAreReadAsTheProgramReadsThem) {
  // What the program's reader makes of odd items: a frequency that is no number reads as 0,
  // text between a closing quote and the comma is dropped.
  const ExportResult r =
      exportLog(logLine("03-07-2024", "fourteen", "USB", "18:04:09", "G3XYZ", "", "", "", "") +
                    "\"03-07-2024\"x,14.2,\"USB\",\"18:04:09\"  ,\"K1ABC\",\"\",\"\",\"\",\"\"\r\n",
                "STATION.LOG", "3.3a");
  EXPECT_EQ(r.exported, 2);
  EXPECT_EQ(r.skipped, 0);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], "STATION.LOG:1: no frequency, so no FREQ and BAND");
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->records.size(), 2u);
  EXPECT_EQ(f->records[1].at("CALL"), "K1ABC");
  EXPECT_EQ(f->records[1].at("QSO_DATE"), "20240307");
  EXPECT_EQ(f->records[1].at("TIME_ON"), "180409");
}

// A line cut short (an editor, a write cut off) before the next record's line is the contact it
// holds, its missing items empty, just as the log display shows it.
TEST(AdifExport, ALineCutShortBeforeTheNextRecordIsAContactOfItsOwn) {
  const std::string good =
      logLine("03-07-2024", "14.2001", "USB", "18:04:09", "G3XYZ", "59", "57", "", "");
  const struct {
    const char* what;
    std::string line;
  } cutShort[] = {
      {"after an item", "\"03-07-2024\",7.05,\"CW\",\"18:10:00\",\"K1ABC\",\"59\"\r\n"},
      {"inside a quoted item", "\"03-07-2024\",7.05,\"CW\",\"18:10:00\",\"K1ABC\",\"59\r\n"},
  };
  for (const auto& c : cutShort) {
    SCOPED_TRACE(c.what);
    const ExportResult r = exportLog(good + c.line + good, "STATION.LOG", "3.3a");
    // Three, not two: the short line must not fill its missing items from the line after it. That
    // holds even where a quote is left open at the line end, and there the item must still read
    // "59" without the line end in it.
    EXPECT_EQ(r.exported, 3);
    EXPECT_EQ(r.skipped, 0);
    const std::optional<AdifFile> f = readAdif(r.adif);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->records.size(), 3u);
    EXPECT_EQ(f->records[1].at("CALL"), "K1ABC");
    EXPECT_EQ(f->records[1].at("RST_SENT"), "59");
    EXPECT_EQ(f->records[1].count("RST_RCVD"), 0u);
    EXPECT_EQ(f->records[0], f->records[2]) << "the good records on either side are whole";
  }
}

// The three records are separated by a bare LF, then by CR CR LF and a line of blanks. The blank
// line is neither a skipped record nor worth a message. The last record has no line end: byte 1Ah
// closes it, and what follows is ignored.
TEST(AdifExport, LineEndsBlankLinesAndTheEndOfFileByte) {
  const std::string one =
      "\"03-07-2024\",14.2001,\"USB\",\"18:04:09\",\"G3XYZ\",\"\",\"\",\"\",\"\"";
  const ExportResult r = exportLog(one + "\n" + one + "\r\r\n  \r\n" + one + "\x1a" + "garbage",
                                   "STATION.LOG", "3.3a");
  EXPECT_EQ(r.exported, 3);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_TRUE(r.messages.empty());
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->records.size(), 3u);
}

// The log display's own fixture: line ends of every kind and a record split over two lines,
// which the program shows as one record; every one of them is a contact here too.
TEST(AdifExport, TheRecordsTheLogDisplayShowsAreTheContacts) {
  // QUILLON_TEST_DATA must be set to the directory of the fixtures before the test runs. Binary
  // mode keeps the line ends exactly as stored; text mode on Windows would translate them, and
  // they are the point of this fixture.
  std::ifstream in(std::string(std::getenv("QUILLON_TEST_DATA")) + "/station_log_line_ends.log",
                   std::ios::binary);
  ASSERT_TRUE(in);
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  const ExportResult r = exportLog(log, "STATION.LOG", "3.3a");
  EXPECT_EQ(r.skipped, 0);
  // front() is evaluated only when the expectation fails, which is when there is at least one
  // message.
  EXPECT_TRUE(r.messages.empty()) << r.messages.front();
  const std::optional<AdifFile> f = readAdif(r.adif);
  ASSERT_TRUE(f);
  // Columns: call, frequency, submode, report sent, report received, QTH, comment and time. The
  // date is the same for all the contacts and is checked in the loop.
  const std::vector<std::vector<std::string>> contacts = {
      {"K1ABC", "14.074", "USB", "599", "579", "Boston", "Al", "100000"},
      {"DL1XYZ", "7.0305", "", "579", "559", "Berlin", "Jo", "100500"},
      {"G3ABC", "3.7", "LSB", "57", "58", "London", "Bo", "101000"},
      {"VK2DEF", "21.2", "", "59", "59", "Sydney", "Cy", "101500"},
      {"JA1GHI", "28.5", "", "55", "56", "Tokyo", "Di", "102000"},
  };
  ASSERT_EQ(f->records.size(), contacts.size());
  for (size_t i = 0; i < contacts.size(); ++i) {
    const Fields& got = f->records[i];
    const std::vector<std::string>& want = contacts[i];
    SCOPED_TRACE(want[0]);
    EXPECT_EQ(got.at("CALL"), want[0]);
    EXPECT_EQ(got.at("FREQ"), want[1]);
    // An empty submode in the table means that the record must have no SUBMODE field; the MODE
    // field is not checked here.
    EXPECT_EQ(got.count("SUBMODE") ? got.at("SUBMODE") : "", want[2]);
    EXPECT_EQ(got.at("RST_SENT"), want[3]);
    EXPECT_EQ(got.at("RST_RCVD"), want[4]);
    EXPECT_EQ(got.at("QTH"), want[5]);
    EXPECT_EQ(got.at("COMMENT"), want[6]);
    EXPECT_EQ(got.at("TIME_ON"), want[7]);
    EXPECT_EQ(got.at("QSO_DATE"), "20270102");
  }
}

}  // namespace
}  // namespace quillon::adif
