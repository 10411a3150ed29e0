#include "platform/terminal/terminal_caps.hpp"

#include <utility>

#include "platform/terminal/terminfo.hpp"

namespace quillon {

namespace {

// Terminal families that take SGR 90-97 and 100-107 for the bright colours although their
// eight-colour terminfo entries do not say so.
constexpr const char* kAixtermFamilies[] = {"xterm", "screen", "tmux",  "rxvt",
                                            "putty", "vte",    "gnome", "konsole"};

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

}  // namespace

TerminalCaps TerminalCaps::fromTerminfo(std::string name) {
  TerminalCaps c;
  c.name = std::move(name);
  c.cup = terminfoString("cup");
  c.hpa = terminfoString("hpa");
  c.vpa = terminfoString("vpa");
  c.cuf = terminfoString("cuf");
  c.cub = terminfoString("cub");
  c.ech = terminfoString("ech");
  c.rep = terminfoString("rep");
  c.setaf = terminfoString("setaf");
  c.setab = terminfoString("setab");
  c.cuf1 = terminfoString("cuf1");
  c.cub1 = terminfoString("cub1");
  c.cud1 = terminfoString("cud1");
  c.cuu1 = terminfoString("cuu1");
  c.cr = terminfoString("cr");
  c.clear = terminfoString("clear");
  c.el = terminfoString("el");
  c.sgr0 = terminfoString("sgr0");
  c.bold = terminfoString("bold");
  c.rev = terminfoString("rev");
  c.civis = terminfoString("civis");
  c.cnorm = terminfoString("cnorm");
  c.smcup = terminfoString("smcup");
  c.rmcup = terminfoString("rmcup");
  c.bel = terminfoString("bel");
  c.flash = terminfoString("flash");
  c.autoMargin = terminfoFlag("am");
  c.lateWrap = terminfoFlag("xenl");
  c.backColourErase = terminfoFlag("bce");
  const int colours = terminfoNumber("colors");
  if (c.setaf.empty() || c.setab.empty() || colours < 8) {
    c.colours = ColourMode::kNone;
  } else if (colours >= 16) {
    c.colours = ColourMode::kSixteen;
  } else {
    c.colours = ColourMode::kBold8;
    // Only where the eight colours are the plain ECMA-48 ones can the bright ones be spelt
    // the same way.
    const bool ansi = c.foreground(1) == "\x1b[31m" && c.background(1) == "\x1b[41m";
    for (const char* family : kAixtermFamilies) {
      if (ansi && startsWith(c.name, family)) c.colours = ColourMode::kAixterm8;
    }
  }
  return c;
}

const std::string& TerminalCaps::filled(Template which, const std::string& templ, int p1,
                                        int p2) const {
  Memo& memo = memos_[which];
  for (Filled& f : memo.slots) {
    if (f.valid && f.p1 == p1 && f.p2 == p2 && f.templ == templ) return f.text;
  }
  Filled& f = memo.slots[memo.next];
  memo.next = (memo.next + 1) % memo.slots.size();
  f.text = terminfoParam(templ, p1, p2);
  f.p1 = p1;
  f.p2 = p2;
  f.templ = templ;
  f.valid = true;
  return f.text;
}

std::string TerminalCaps::moveTo(int row, int col) const {
  return filled(kCup, cup, row, col);
}

std::string TerminalCaps::column(int col) const {
  return filled(kHpa, hpa, col);
}

std::string TerminalCaps::line(int row) const {
  return filled(kVpa, vpa, row);
}

std::string TerminalCaps::right(int n) const {
  return filled(kCuf, cuf, n);
}

std::string TerminalCaps::left(int n) const {
  return filled(kCub, cub, n);
}

std::string TerminalCaps::erase(int n) const {
  return filled(kEch, ech, n);
}

std::string TerminalCaps::repeat(char c, int n) const {
  return filled(kRep, rep, static_cast<unsigned char>(c), n);
}

std::string TerminalCaps::foreground(int colour) const {
  if (colour >= 8 && colours == ColourMode::kAixterm8) {
    return "\x1b[9" + std::to_string(colour - 8) + "m";
  }
  return filled(kSetaf, setaf, colour);
}

std::string TerminalCaps::background(int colour) const {
  if (colour >= 8 && colours == ColourMode::kAixterm8) {
    return "\x1b[10" + std::to_string(colour - 8) + "m";
  }
  return filled(kSetab, setab, colour);
}

}  // namespace quillon
