#include "platform/terminal/terminfo_template.hpp"

#include <charconv>
#include <utility>

#include "platform/terminal/terminfo.hpp"

namespace quillon {

namespace {

// Parameters the direct filling is compared with tiparm's at: one and two digits and three,
// either side of each step, and the largest a terminal's rows and columns reach.
constexpr int kProbes[][2] = {{0, 0},   {1, 9},    {9, 10},    {10, 99},
                              {24, 79}, {99, 100}, {254, 255}, {999, 1000}};

// How many characters %d prints for v.
size_t decimalLength(int v) {
  if (v < 0) {
    char digits[12];
    return static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
  }
  size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

}  // namespace

TerminfoTemplate::TerminfoTemplate(std::string templ) : templ_(std::move(templ)) {
  if (templ_.empty() || !parse()) return;
  for (const Piece& piece : pieces_) {
    literalSize_ += piece.literal.size();
    if (piece.param != 0) ++uses_[static_cast<size_t>(piece.param - 1)];
  }
  direct_ = true;
  for (const auto& p : kProbes) {
    std::string mine;
    fillDirect(mine, p[0], p[1]);
    if (mine != terminfoParam(templ_, p[0], p[1])) direct_ = false;
  }
  if (!direct_) pieces_.clear();
}

bool TerminfoTemplate::parse() {
  // The template's own grammar, for the few operations the plain shape needs: %% a percent
  // sign, %i (before any parameter is printed) and %p1%d or %p2%d; anything else (arithmetic,
  // conditions, %c, widths) is left to terminfo.
  std::string literal;
  bool printed = false;
  for (size_t i = 0; i < templ_.size(); ++i) {
    if (templ_[i] != '%') {
      literal += templ_[i];
      continue;
    }
    if (templ_.compare(i, 2, "%%") == 0) {
      literal += '%';
      ++i;
    } else if (templ_.compare(i, 2, "%i") == 0 && !printed) {
      increment_ = true;
      ++i;
    } else if (templ_.compare(i, 5, "%p1%d") == 0 || templ_.compare(i, 5, "%p2%d") == 0) {
      pieces_.push_back(Piece{std::move(literal), templ_[i + 2] - '0'});
      literal.clear();
      printed = true;
      i += 4;
    } else {
      return false;
    }
  }
  if (!literal.empty()) pieces_.push_back(Piece{std::move(literal), 0});
  return true;
}

void TerminfoTemplate::fillDirect(std::string& out, int p1, int p2) const {
  if (increment_) {
    ++p1;
    ++p2;
  }
  for (const Piece& piece : pieces_) {
    out += piece.literal;
    if (piece.param == 0) continue;
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, piece.param == 1 ? p1 : p2).ptr;
    out.append(digits, end);
  }
}

const std::string& TerminfoTemplate::fillByTerminfo(int p1, int p2) const {
  for (const Filled& f : memo_) {
    if (f.valid && f.p1 == p1 && f.p2 == p2) return f.text;
  }
  Filled& f = memo_[next_];
  next_ = (next_ + 1) % memo_.size();
  f = Filled{true, p1, p2, terminfoParam(templ_, p1, p2)};
  return f.text;
}

void TerminfoTemplate::appendTo(std::string& out, int p1, int p2) const {
  if (templ_.empty()) return;
  if (direct_) {
    fillDirect(out, p1, p2);
  } else {
    out += fillByTerminfo(p1, p2);
  }
}

std::string TerminfoTemplate::operator()(int p1, int p2) const {
  std::string out;
  appendTo(out, p1, p2);
  return out;
}

size_t TerminfoTemplate::size(int p1, int p2) const {
  if (templ_.empty()) return 0;
  if (!direct_) return fillByTerminfo(p1, p2).size();
  if (increment_) {
    ++p1;
    ++p2;
  }
  return literalSize_ + uses_[0] * decimalLength(p1) + uses_[1] * decimalLength(p2);
}

}  // namespace quillon
