#pragma once
// What a terminal can do, as its terminfo entry says: the strings the renderer moves the cursor
// and sets colours with, and how it spells the bright half of the PC palette.

#include <array>
#include <string>

namespace quillon {

// How the sixteen PC colours reach the terminal.
enum class ColourMode {
  kNone,      // no colours: reverse for light backgrounds, bold for bright text
  kBold8,     // eight colours, bright text in bold of the dark colour
  kAixterm8,  // eight colours in terminfo, bright ones by SGR 90-97 and 100-107
  kSixteen,   // sixteen or more colours in terminfo
};

struct TerminalCaps {
  std::string name;
  // Templates, as terminfoParam() fills them.
  std::string cup, hpa, vpa, cuf, cub, setaf, setab, ech, rep;
  // Plain strings; empty when the terminal lacks them.
  std::string cuf1, cub1, cud1, cuu1, cr, clear, el;
  std::string sgr0, bold, rev;
  std::string civis, cnorm, smcup, rmcup, bel, flash;
  bool autoMargin = false;       // am: writing the last column wraps
  bool lateWrap = false;         // xenl: ... only at the next character
  bool backColourErase = false;  // bce: erasing fills with the current background
  ColourMode colours = ColourMode::kNone;

  // The entry of the current terminal (loadTerminfo() has run), of the type named.
  static TerminalCaps fromTerminfo(std::string name);

  bool canAddress() const { return !cup.empty(); }
  std::string moveTo(int row, int col) const;  // 0-based
  std::string column(int col) const;           // hpa; empty when missing
  std::string line(int row) const;             // vpa; empty when missing
  std::string right(int n) const;              // cuf; empty when missing
  std::string left(int n) const;               // cub; empty when missing
  std::string erase(int n) const;              // ech; empty when missing
  std::string repeat(char c, int n) const;     // c and n - 1 more (rep); empty when missing
  // Terminal colour 0 to 15 (ANSI numbering) as foreground or background.
  std::string foreground(int colour) const;
  std::string background(int colour) const;

 private:
  enum Template { kCup, kHpa, kVpa, kCuf, kCub, kEch, kRep, kSetaf, kSetab, kTemplates };
  // The last strings filled in from each template: a renderer asks for the same few moves and
  // colours update after update, and filling one in through terminfo costs a formatted print.
  struct Filled {
    bool valid = false;
    int p1 = 0, p2 = 0;
    std::string templ;  // the template it was filled from, should one be changed
    std::string text;
  };
  // A few places alternate (a field on row 1, the trace on row 2, the cursor's place).
  struct Memo {
    std::array<Filled, 4> slots{};
    size_t next = 0;
  };
  const std::string& filled(Template which, const std::string& templ, int p1, int p2 = 0) const;
  mutable std::array<Memo, kTemplates> memos_{};
};

}  // namespace quillon
