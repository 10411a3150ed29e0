/*
 * Checks the date and time texts of a log record by fixed positions, then by range, and words the
 * first failure as a sentence.
 */
#include "tools/adif/record_check.hpp"

#include <string_view>

namespace quillon::adif {

namespace {

// The caller must have checked the length, as s[k] is not; value is meaningful only on true.
bool digits(std::string_view s, size_t from, size_t n, int& value) {
  value = 0;
  for (size_t k = from; k < from + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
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
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February 2024 ends on 29, February 1900 on 28, as 1900 divides by 100 but not by 400.
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

bool validTime(std::string_view t) {
  int h, m, s;
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  if (!digits(t, 0, 2, h) || !digits(t, 3, 2, m) || !digits(t, 6, 2, s)) return false;
  return h <= 23 && m <= 59 && s <= 59;
}

}  // namespace

// The date is tested first, so a record with both wrong names only the date.
std::optional<std::string> whyNotAContact(const LogRecord& r) {
  if (!validDate(r.date)) return "the date \"" + r.date + "\" is not MM-DD-YYYY";
  if (!validTime(r.time)) return "the time \"" + r.time + "\" is not HH:MM:SS";
  return std::nullopt;
}

}  // namespace quillon::adif
