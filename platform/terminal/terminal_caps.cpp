/*
 * Reads the loaded terminfo entry into a TerminalCaps and works out how the sixteen colours are to
 * be sent. fromTerminfo copies the strings, templates and flags, then picks the colour mode from
 * the colour count, the two colour templates and, for small counts, the terminal's name.
 * fillColours runs last because it expands those templates and depends on the mode chosen.
 */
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
  // Searching backwards from position 0 can match only at the start: "xterm-256color" passes for
  // "xterm", "my-xterm" does not.
  return s.rfind(prefix, 0) == 0;
}

}  // namespace

TerminalCaps TerminalCaps::fromTerminfo(std::string name) {
  TerminalCaps c;
  c.name = std::move(name);
  c.cup = TerminfoTemplate(terminfoString("cup"));
  c.hpa = TerminfoTemplate(terminfoString("hpa"));
  c.vpa = TerminfoTemplate(terminfoString("vpa"));
  c.cuf = TerminfoTemplate(terminfoString("cuf"));
  c.cub = TerminfoTemplate(terminfoString("cub"));
  c.ech = TerminfoTemplate(terminfoString("ech"));
  c.rep = TerminfoTemplate(terminfoString("rep"));
  c.setaf = TerminfoTemplate(terminfoString("setaf"));
  c.setab = TerminfoTemplate(terminfoString("setab"));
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
  // One colour template without the other counts as no colour, whatever number the entry gives.
  if (c.setaf.empty() || c.setab.empty() || colours < 8) {
    c.colours = ColourMode::kNone;
  } else if (colours >= 16) {
    c.colours = ColourMode::kSixteen;
  } else {
    c.colours = ColourMode::kBold8;
    // Only where the eight colours are the plain ECMA-48 ones can the bright ones be spelt
    // the same way.
    const bool ansi = c.setaf(1) == "\x1b[31m" && c.setab(1) == "\x1b[41m";
    // Reached only with 8 to 15 colours: "screen" with plain ECMA-48 strings becomes kAixterm8,
    // while "linux" stays kBold8.
    for (const char* family : kAixtermFamilies) {
      if (ansi && startsWith(c.name, family)) c.colours = ColourMode::kAixterm8;
    }
  }
  c.fillColours();
  return c;
}

void TerminalCaps::fillColours() {
  for (int colour = 0; colour < 16; ++colour) {
    if (colour >= 8 && colours == ColourMode::kAixterm8) {
      // Colour 12 becomes ESC[94m here and ESC[104m as a background.
      foregrounds_[colour] = "\x1b[9" + std::to_string(colour - 8) + "m";
      backgrounds_[colour] = "\x1b[10" + std::to_string(colour - 8) + "m";
    } else {
      // With kSixteen, 8 to 15 go to the entry's own templates unchanged.
      foregrounds_[colour] = setaf(colour);
      backgrounds_[colour] = setab(colour);
    }
  }
}

}  // namespace quillon
