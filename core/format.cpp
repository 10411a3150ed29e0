/*
 * Turns typed or stored text into numbers, and numbers into fixed-width fields, file text and
 * screen text. Parsing accepts the longest number at the start of the text and ignores the rest.
 * Whole numbers share one rounding rule, roundHalfEven, and printedNumber builds on fileNumber, so
 * both show the same digits.
 */
#include "core/format.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quillon {

double roundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  return std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
}

double readNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string num;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) num += text[i++];
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    num += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    num += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      num += text[i++];
      digits = true;
    }
  }
  // Covers a lone sign or point as well as empty text.
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    // A D exponent is rewritten with "e", the form strtod understands.
    std::string exp = "e";
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp += text[j++];
    bool expDigits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && exp.size() < 8) {
      exp += text[j++];
      expDigits = true;
    }
    // An exponent mark without digits is dropped, so "5E" reads as 5.
    if (expDigits) num += exp;
  }
  return std::strtod(num.c_str(), nullptr);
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

std::string numberField(double v, int intDigits, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // For example, -0.4 without decimals prints as "-0" and becomes "0".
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
      // The result is wider than the field: 1234 in three places gives "%1234".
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
  // Infinity and NaN have no exponent to split at, and a negative zero would keep its sign.
  if (!std::isfinite(v) || v == 0) return "0";
  // The 16 significant digits and the decimal exponent, then placed without an exponent.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15e", v);
  std::string_view text = buf;
  const bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exponent >= 0) {
    // Digits before the point: 14.25 has digits "1425" and exponent 1, so two go in front. 1200
    // has digits "12" and exponent 3, so two zeros are added.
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
    // 0.05 has digit "5" and exponent -2, so one zero follows the point and the result is ".05".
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
