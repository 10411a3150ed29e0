/*
 * Converts between doubles and console or file text. Reading is lenient and yields 0 when no
 * number leads the text. Screen fields are padded to a set width, while file numbers take up to 16
 * significant digits without an exponent, and printedNumber puts blanks around that same form.
 */
#include "console/format.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quillon {

double roundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  // 2.5 becomes 2 and 3.5 becomes 4.
  return std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
}

// Collects the longest numeric prefix and hands only that to strtod, so "14.2 USB" reads as 14.2.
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
  if (!digits) return 0;
  // D is accepted as an exponent letter but rewritten as e, which strtod understands: "1D3" gives
  // 1000.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::string exp = "e";
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp += text[j++];
    bool expDigits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && exp.size() < 8) {
      exp += text[j++];
      expDigits = true;
    }
    // An exponent letter with no digits after it is dropped, so "5e" reads as 5.
    if (expDigits) num += exp;
  }
  return std::strtod(num.c_str(), nullptr);
}

int clampWhole(double v, int lo, int hi) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return lo;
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
  if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos)) {
    s.erase(0, 1);  // a value that rounds to zero shows no sign
  }
  // The sign counts among intDigits: 3 and 3 make a width of 7, so 14.2 becomes " 14.200".
  const int width = intDigits + (decimals > 0 ? 1 + decimals : 0);
  if (static_cast<int>(s.size()) > width) {
    // A leading zero gives way before the field overflows (".5" in "#.#" style fields).
    if (s.rfind("0.", 0) == 0 && static_cast<int>(s.size()) - 1 <= width) {
      s.erase(0, 1);
    } else if (s.rfind("-0.", 0) == 0 && static_cast<int>(s.size()) - 1 <= width) {
      s.erase(1, 1);
    } else {
      // The result is then wider than the field: 1234.5 in that width gives "%1234.500".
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
  if (!std::isfinite(v)) return "0";
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.16g", v);
  std::string s = buf;
  if (s.find_first_of("eE") != std::string::npos) {
    // Write the same 16 significant digits in positional form.
    std::snprintf(buf, sizeof buf, "%.15e", v);
    // Rounding to 16 digits comes first, so the cut below doesn't truncate an unrounded value.
    const double exact = std::strtod(buf, nullptr);
    std::snprintf(buf, sizeof buf, "%.20f", exact);
    s = buf;
    // Cut to 16 significant digits, then drop trailing zeros.
    size_t sig = 0, pos = 0;
    for (; pos < s.size(); ++pos) {
      if (std::isdigit(static_cast<unsigned char>(s[pos])) && (sig > 0 || s[pos] != '0')) ++sig;
      if (sig == 16) break;
    }
    // Cuts only past the point; 1e20 reaches its 16th digit earlier and keeps all its whole
    // digits.
    if (pos < s.size() && s.find('.') < pos) s.resize(pos + 1);
  }
  // Without a point the zeros are significant, as in 100.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  // A negative value too small for 20 decimals has shrunk to "-0" by here.
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

std::string printedNumber(double v) {
  std::string digits = fileNumber(v);
  // The minus takes the place of the leading blank: "-5 " against " 5 ".
  if (digits[0] == '-') return digits + " ";
  return " " + digits + " ";
}

// Length 10 starts at column 35; length 5 halves to 2.5, rounds to 2 and starts at 38.
int centredColumn(int length) { return 40 - static_cast<int>(roundHalfEven(length / 2.0)); }

}  // namespace quillon
