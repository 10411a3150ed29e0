/*
 * Turns one line of the log into a record or into the reason it is refused. The line is first cut
 * into items at its commas and quotes, then the items are counted, and the date, frequency and
 * time are checked in the order they stand. The first failure ends the work, so a line with
 * several faults reports just one. Mode, call, reports, QTH and name are copied without a check.
 */
#include "tools/adif/log_line.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quillon::adif {

namespace {

constexpr size_t kItems = 9;

struct Item {
  std::string text;
  // The text has lost its quotes by the time it is checked, so this flag is what lets parseLogLine
  // refuse a quoted frequency.
  bool quoted = false;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Items as the file's syntax has them: blanks before an item skipped, a quoted item running to
// the next quote, an unquoted one to the next comma. Unlike the forgiving reader, text between a
// closing quote and the comma is an error rather than dropped.
std::variant<std::vector<Item>, LineError> splitItems(std::string_view line) {
  std::vector<Item> items;
  size_t i = 0;
  // Each pass takes one item, even an empty one: an empty line gives one item, and "a," gives two,
  // the second empty.
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    Item item;
    if (i < line.size() && line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        return LineError{"item " + std::to_string(items.size() + 1) + " has no closing quote"};
      }
      item.text = line.substr(i + 1, close - i - 1);
      item.quoted = true;
      i = close + 1;
      while (i < line.size() && line[i] == ' ') ++i;
      if (i < line.size() && line[i] != ',') {
        return LineError{"text after the closing quote of item " +
                         std::to_string(items.size() + 1)};
      }
    } else {
      // Without a comma find returns npos, which min turns into the end of the line. Blanks before
      // the comma stay in the text.
      const size_t comma = std::min(line.find(',', i), line.size());
      item.text = line.substr(i, comma - i);
      i = comma;
    }
    items.push_back(std::move(item));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return items;
}

// Reads s[from] to s[from + n - 1] without a bounds check, so callers must check the length first.
bool digits(std::string_view s, size_t from, size_t n, int& value) {
  value = 0;
  for (size_t k = from; k < from + n; ++k) {
    if (!isDigit(s[k])) return false;
    value = value * 10 + (s[k] - '0');
  }
  return true;
}

bool validDate(std::string_view d) {
  int month, day, year;
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  if (!digits(d, 0, 2, month) || !digits(d, 3, 2, day) || !digits(d, 6, 4, year)) return false;
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The index needs the month already checked to be 1 to 12.
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

bool validTime(std::string_view t) {
  int h, m, s;
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  if (!digits(t, 0, 2, h) || !digits(t, 3, 2, m) || !digits(t, 6, 2, s)) return false;
  return h <= 23 && m <= 59 && s <= 59;
}

// A bare decimal as the program writes numbers: a sign, digits, a point, digits.
std::optional<double> decimal(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  // Counts digits on both sides of the point, so "5." and ".5" pass but "-" and "." do not.
  size_t mantissa = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++mantissa;
  }
  while (i < s.size() && s[i] == ' ') ++i;  // a number runs to a blank
  if (mantissa == 0 || i != s.size()) return std::nullopt;
  // The scan above has already ruled out what strtod would also take, such as exponents, hex and
  // "inf".
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace

std::variant<LogRecord, LineError> parseLogLine(std::string_view line) {
  auto split = splitItems(line);
  if (auto* e = std::get_if<LineError>(&split)) return *e;
  std::vector<Item>& items = std::get<std::vector<Item>>(split);
  if (items.size() < kItems) {
    return LineError{"only " + std::to_string(items.size()) + " of the 9 items"};
  }
  if (items.size() > kItems) return LineError{"more than 9 items"};

  LogRecord r;
  r.date = items[0].text;
  if (!validDate(r.date)) return LineError{"the date \"" + r.date + "\" is not MM-DD-YYYY"};
  // A quoted frequency is refused even when its text is a number.
  const std::optional<double> f = items[1].quoted ? std::nullopt : decimal(items[1].text);
  if (!f) return LineError{"the frequency \"" + items[1].text + "\" is not a number"};
  r.frequency = *f;
  r.mode = items[2].text;
  r.time = items[3].text;
  if (!validTime(r.time)) return LineError{"the time \"" + r.time + "\" is not HH:MM:SS"};
  r.call = items[4].text;
  r.reportSent = items[5].text;
  r.reportReceived = items[6].text;
  r.qth = items[7].text;
  r.name = items[8].text;
  return r;
}

}  // namespace quillon::adif
