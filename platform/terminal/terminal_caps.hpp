#pragma once
// What a terminal can do, as its terminfo entry says: the strings the renderer moves the cursor
// and sets colours with, and how it spells the bright half of the PC palette.

#include <array>
#include <string>

#include "platform/terminal/terminfo_template.hpp"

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
  // Templates; empty when the terminal lacks them.
  TerminfoTemplate cup, hpa, vpa, cuf, cub, setaf, setab, ech, rep;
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
  std::string moveTo(int row, int col) const { return cup(row, col); }  // 0-based
  std::string column(int col) const { return hpa(col); }                // empty when missing
  std::string line(int row) const { return vpa(row); }                  // empty when missing
  std::string right(int n) const { return cuf(n); }                     // empty when missing
  std::string left(int n) const { return cub(n); }                      // empty when missing
  std::string erase(int n) const { return ech(n); }                     // empty when missing
  // c and n - 1 more (rep); empty when missing.
  std::string repeat(char c, int n) const { return rep(static_cast<unsigned char>(c), n); }
  // Terminal colour 0 to 15 (ANSI numbering) as foreground or background.
  const std::string& foreground(int colour) const { return foregrounds_[colour & 15]; }
  const std::string& background(int colour) const { return backgrounds_[colour & 15]; }

 private:
  // Every pen change sends one or two of these: filled in once, when the entry is read.
  void fillColours();
  std::array<std::string, 16> foregrounds_{}, backgrounds_{};
};

}  // namespace quillon
