// What terminfo says about the current terminal: its key sequences and its strings. The curses
// macros of term.h stay in this one file.

#include "platform/terminal/terminfo.hpp"

#include <string>

#include "platform/pure/key_parser.hpp"

// Last: term.h defines macros such as timeout() that would rewrite the headers above.
#include <term.h>

namespace quillon {
namespace {

struct Capability {
  const char* name;
  KeyName key;
  uint8_t mods;
};

// The plain keys, and the modified ones under the names xterm's terminfo gives them: the digit
// is xterm's modifier parameter (3 Alt, 5 Ctrl ...), no digit on kNXT, kPRV, kHOM ... is Shift.
constexpr Capability kPlain[] = {
    {"kf1", KeyName::kF1, 0},
    {"kf2", KeyName::kF2, 0},
    {"kf3", KeyName::kF3, 0},
    {"kf4", KeyName::kF4, 0},
    {"kf5", KeyName::kF5, 0},
    {"kf6", KeyName::kF6, 0},
    {"kf7", KeyName::kF7, 0},
    {"kf8", KeyName::kF8, 0},
    {"kf9", KeyName::kF9, 0},
    {"kf10", KeyName::kF10, 0},
    {"kf11", KeyName::kF11, 0},
    {"kf12", KeyName::kF12, 0},
    {"kcuu1", KeyName::kUp, 0},
    {"kcud1", KeyName::kDown, 0},
    {"kcub1", KeyName::kLeft, 0},
    {"kcuf1", KeyName::kRight, 0},
    {"knp", KeyName::kPgDn, 0},
    {"kpp", KeyName::kPgUp, 0},
    {"khome", KeyName::kHome, 0},
    {"kend", KeyName::kEnd, 0},
    {"kich1", KeyName::kInsert, 0},
    {"kdch1", KeyName::kDelete, 0},
    {"kNXT", KeyName::kPgDn, kModShift},
    {"kPRV", KeyName::kPgUp, kModShift},
    {"kHOM", KeyName::kHome, kModShift},
    {"kEND", KeyName::kEnd, kModShift},
    {"kIC", KeyName::kInsert, kModShift},
    {"kDC", KeyName::kDelete, kModShift},
    {"kLFT", KeyName::kLeft, kModShift},
    {"kRIT", KeyName::kRight, kModShift},
    {"kri", KeyName::kUp, kModShift},
    {"kind", KeyName::kDown, kModShift},
};

struct Modified {
  const char* stem;
  KeyName key;
};

constexpr Modified kModified[] = {
    {"kNXT", KeyName::kPgDn},  {"kPRV", KeyName::kPgUp},  {"kHOM", KeyName::kHome},
    {"kEND", KeyName::kEnd},   {"kIC", KeyName::kInsert}, {"kDC", KeyName::kDelete},
    {"kUP", KeyName::kUp},     {"kDN", KeyName::kDown},   {"kLFT", KeyName::kLeft},
    {"kRIT", KeyName::kRight},
};

// The string capability, or empty when the terminal lacks it.
std::string capability(const std::string& name) {
  char* s = tigetstr(const_cast<char*>(name.c_str()));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

}  // namespace

std::string terminfoString(const char* name) {
  const std::string raw = capability(name);
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw.compare(i, 2, "$<") == 0) {
      const size_t end = raw.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

bool loadTerminfo(const std::string& term, int fd) {
  int error = 0;
  return setupterm(term.empty() ? nullptr : term.c_str(), fd, &error) == 0;  // OK
}

void releaseTerminfo() {
  // Deleting the current entry also makes none current.
  if (TERMINAL* t = cur_term) del_curterm(t);
}

int terminfoNumber(const char* name) {
  const int n = tigetnum(const_cast<char*>(name));
  return n < 0 ? -1 : n;
}

bool terminfoFlag(const char* name) {
  return tigetflag(const_cast<char*>(name)) > 0;
}

std::string terminfoParam(const std::string& templ, int p1, int p2) {
  if (templ.empty()) return {};
  const char* s = tiparm(templ.c_str(), p1, p2);
  return s == nullptr ? std::string() : std::string(s);
}

KeySequenceTable terminfoKeySequences() {
  KeySequenceTable table;
  auto add = [&table](const std::string& name, KeyName key, uint8_t mods) {
    const std::string seq = capability(name);
    if (!seq.empty()) table.emplace_back(seq, Key::extended(key, mods));
  };
  for (const auto& c : kPlain) add(c.name, c.key, c.mods);
  for (const auto& m : kModified) {
    for (int param = 2; param <= 8; ++param) {
      add(std::string(m.stem) + std::to_string(param), m.key, static_cast<uint8_t>(param - 1));
    }
  }
  for (auto& entry : xtermKeySequences()) table.push_back(std::move(entry));
  return table;
}

}  // namespace quillon
