#include "core/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <system_error>

namespace quillon {

double roundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  return std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
}

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal exponent a number's text stands for, roughly: enough to tell a value too large for
// a double from one too small, when the conversion reports it out of range.
bool magnitudeIsLarge(std::string_view mantissa, long exponent) {
  long lead = 0;  // digits before the point, leading zeros dropped
  long zerosAfterPoint = 0;
  size_t i = 0;
  while (i < mantissa.size() && (mantissa[i] == '0' || !isDigit(mantissa[i])) &&
         mantissa[i] != '.') {
    ++i;
  }
  for (; i < mantissa.size() && isDigit(mantissa[i]); ++i) ++lead;
  if (lead == 0 && i < mantissa.size() && mantissa[i] == '.') {
    for (++i; i < mantissa.size() && mantissa[i] == '0'; ++i) ++zerosAfterPoint;
  }
  return (lead > 0 ? lead - 1 : -zerosAfterPoint - 1) + exponent > 0;
}

}  // namespace

double readNumber(std::string_view text) {
  // Written out by hand and converted with from_chars: the files and the screen use the point
  // whatever the locale says, and strtod would follow LC_NUMERIC.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t from = i;
  bool digits = false;
  while (i < text.size() && isDigit(text[i])) {
    ++i;
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) {
      ++i;
      digits = true;
    }
  }
  if (!digits) return 0;
  const std::string_view mantissa = text.substr(from, i - from);
  // The exponent (E, or D as older programs wrote it): at most six of its digits are taken.
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
    const size_t expFrom = j;
    while (j < text.size() && isDigit(text[j]) && j - expFrom < 6) {
      exponent = exponent * 10 + (text[j] - '0');
      ++j;
    }
    if (expNegative) exponent = -exponent;
  }
  double v = 0;
  const char* first = mantissa.data();
  const char* last = first + mantissa.size();
  std::from_chars_result r{};
  if (exponent == 0) {
    r = std::from_chars(first, last, v, std::chars_format::fixed);
  } else {
    // The mantissa and a canonical exponent in one buffer; the mantissa is at most 255
    // characters from any file item, but a typed text could be longer.
    std::string buf(mantissa);
    char exp[24] = {'e'};
    buf.append(exp, std::to_chars(exp + 1, exp + sizeof exp, exponent).ptr);
    first = buf.data();
    last = first + buf.size();
    r = std::from_chars(first, last, v, std::chars_format::general);
  }
  if (r.ec == std::errc::result_out_of_range) {
    v = magnitudeIsLarge(mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}

int clampWhole(double v, int lo, int hi) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return lo;
  // Compared as a double before the cast, because converting a value outside the range of int is
  // undefined.
  const double r = roundHalfEven(v);
  if (r < lo) return lo;
  if (r > hi) return hi;
  return static_cast<int>(r);
}

namespace {

// v with `places` digits after the point, as to_chars(fixed) writes it: the exact binary value
// rounded to nearest, a half to even, a minus sign for every negative value (-0 too). The
// fields show a handful of places of values far below a billion (a frequency for every frame
// received): scaled by a power of ten that is exact as a double, such a value lies within a
// millionth of the integer it rounds to unless it is near a half, and then its digits are that
// integer's. Near a half, and for the rest, to_chars decides.
size_t fixedText(char* buf, size_t size, double v, int places) {
  static constexpr double kScales[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static constexpr int64_t kUnits[] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};
  if (places < static_cast<int>(std::size(kScales))) {
    const double scaled = std::fabs(v) * kScales[places];
    if (scaled < 1e9) {
      // The product's own rounding is within 1e9 * 2^-53, far inside the margin.
      const double whole = std::floor(scaled);
      const double part = scaled - whole;
      if (std::fabs(part - 0.5) > 1e-6) {
        const int64_t n = static_cast<int64_t>(whole) + (part > 0.5 ? 1 : 0);
        char* p = buf;
        if (std::signbit(v)) *p++ = '-';
        p = std::to_chars(p, buf + size, n / kUnits[places]).ptr;
        if (places > 0) {
          *p++ = '.';
          char digits[12];
          char* end = std::to_chars(digits, digits + sizeof digits, n % kUnits[places]).ptr;
          const auto shown = static_cast<size_t>(end - digits);
          for (size_t i = shown; i < static_cast<size_t>(places); ++i) *p++ = '0';
          for (const char* d = digits; d != end; ++d) *p++ = *d;
        }
        return static_cast<size_t>(p - buf);
      }
    }
  }
  return static_cast<size_t>(
      std::to_chars(buf, buf + size, v, std::chars_format::fixed, places).ptr - buf);
}

}  // namespace

std::string numberField(double v, int intDigits, int decimals) {
  if (!std::isfinite(v)) v = 0;
  // The largest double has 309 digits before the point; the fields have a handful after it.
  char buf[400];
  const int places = decimals < 0 ? 0 : decimals > 60 ? 60 : decimals;
  const size_t length = fixedText(buf, sizeof buf, v, places);
  std::string s(buf, length);
  if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos)) {
    s.erase(0, 1);  // a value that rounds to zero shows no sign
  }
  const int width = intDigits + (decimals > 0 ? 1 + decimals : 0);
  if (static_cast<int>(s.size()) > width) {
    // A leading zero gives way before the field overflows (".5" in "#.#" style fields).
    if (s.rfind("0.", 0) == 0 && static_cast<int>(s.size()) - 1 <= width) {
      s.erase(0, 1);
    } else if (s.rfind("-0.", 0) == 0 && static_cast<int>(s.size()) - 1 <= width) {
      s.erase(1, 1);
    } else {
      return "%" + s;
    }
  }
  return std::string(width - s.size(), ' ') + s;
}

std::string textField(std::string_view s, int width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string fileNumber(double v) {
  if (!std::isfinite(v) || v == 0) return "0";
  // The 16 significant digits and the decimal exponent, then placed without an exponent.
  char buf[64];
  const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 15).ptr;
  std::string_view text(buf, static_cast<size_t>(end - buf));
  const bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  size_t at = e + 1;
  if (text[at] == '+') ++at;
  std::from_chars(text.data() + at, text.data() + text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exponent >= 0) {
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out = digits + std::string(whole - digits.size(), '0');
    } else {
      out = digits.substr(0, whole) + "." + digits.substr(whole);
    }
  } else {
    // No leading zero before the point. Appended piece by piece: GCC 12 at -O3 warns falsely
    // (-Wrestrict) about a C string added in front of a temporary string.
    out.assign(1, '.');
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  if (negative) out.insert(out.begin(), '-');
  return out;
}

std::string printedNumber(double v) {
  std::string digits = fileNumber(v);
  if (digits[0] == '-') return digits + " ";
  return " " + digits + " ";
}

int centredColumn(int length) {
  // Length 5 rounds 2.5 to 2 and starts at column 38; length 7 rounds 3.5 to 4 and starts at 36.
  return 40 - static_cast<int>(roundHalfEven(length / 2.0));
}

}  // namespace quillon
