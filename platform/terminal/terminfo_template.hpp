#pragma once
// A parameterised string of a terminfo entry (a cursor move, a colour, an erase), filled in as
// terminfo's tiparm() fills it. The renderer fills a few of them for every update, and tiparm is
// a formatted print: a template made only of bytes and decimal parameters, as every ANSI
// terminal spells its moves (ESC [ %i%p1%d ; %p2%d H), is filled in here directly instead, once
// it has been seen to give tiparm's bytes; any other goes through terminfo, its last few results
// kept.

#include <array>
#include <string>
#include <vector>

namespace quillon {

class TerminfoTemplate {
 public:
  TerminfoTemplate() = default;
  // The template as terminfoString() gives it; the current terminal's entry must be loaded,
  // to check the direct filling against it.
  explicit TerminfoTemplate(std::string templ);

  bool empty() const { return templ_.empty(); }
  const std::string& text() const { return templ_; }
  // The template filled in; empty when the template is.
  std::string operator()(int p1, int p2 = 0) const;
  void appendTo(std::string& out, int p1, int p2 = 0) const;
  // The length of the filled-in string, without making it where it is filled in directly.
  size_t size(int p1, int p2 = 0) const;
  // Whether it is filled in without terminfo (for tests).
  bool direct() const { return direct_; }

 private:
  // Literal bytes, then the decimal value of a parameter (1 or 2; 0 none).
  struct Piece {
    std::string literal;
    int param = 0;
  };
  bool parse();
  void fillDirect(std::string& out, int p1, int p2) const;
  const std::string& fillByTerminfo(int p1, int p2) const;

  std::string templ_;
  bool direct_ = false;
  bool increment_ = false;  // %i: both parameters count from 1
  std::vector<Piece> pieces_;
  size_t literalSize_ = 0;
  std::array<size_t, 2> uses_{};  // how many times each parameter is printed

  // The last strings terminfo filled in: a renderer asks for the same few, update after update.
  struct Filled {
    bool valid = false;
    int p1 = 0, p2 = 0;
    std::string text;
  };
  mutable std::array<Filled, 4> memo_{};
  mutable size_t next_ = 0;
};

}  // namespace quillon
