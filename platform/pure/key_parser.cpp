#include "platform/pure/key_parser.hpp"

#include <algorithm>
#include <string_view>

#include "platform/pure/cp437.hpp"

namespace quillon {
namespace {

// Longest run of bytes held for one sequence. Anything longer is not a key any terminal sends.
constexpr size_t kMaxHeld = 32;
// Stands for xterm's modifier parameter in the key table (1 + Shift 1 + Alt 2 + Ctrl 4): a
// sequence written with it stands for its seven forms with the parameters 2 to 8, as tmux writes
// its table.
constexpr char kModifierDigit = '_';

// '$' is an intermediate byte in ECMA-48, but rxvt ends its Shift-modified keys with it.
bool isFinal(uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || b == '$';
}
bool isControl(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}

struct KeyPattern {
  const char* sequence;  // after Esc; kModifierDigit where xterm puts the modifier parameter
  Key key;
};

constexpr Key ext(KeyName name, uint8_t mods = 0) {
  return Key{Key::Kind::kExtended, 0, name, mods};
}
constexpr Key chr(uint8_t c) {
  return Key{Key::Kind::kChar, c, KeyName::kNone, 0};
}

// The keys that end in a letter: cursor keys, Home and End, and F1 to F4, each in its CSI and SS3
// forms. Old xterms put the modifier alone after SS3.
struct LetterKey {
  char letter;
  KeyName name;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', KeyName::kUp},   {'B', KeyName::kDown}, {'C', KeyName::kRight}, {'D', KeyName::kLeft},
    {'H', KeyName::kHome}, {'F', KeyName::kEnd},  {'P', KeyName::kF1},    {'Q', KeyName::kF2},
    {'R', KeyName::kF3},   {'S', KeyName::kF4}};
constexpr const char* kLetterForms[] = {"[", "[1;_", "O", "O_"};

// The other sequences the program knows without terminfo: the rxvt, Linux console and keypad
// variants.
constexpr KeyPattern kKeyPatterns[] = {
    // rxvt's cursor keys: lower-case letters, Shift after CSI, Ctrl after SS3.
    {"[a", ext(KeyName::kUp, kModShift)},
    {"[b", ext(KeyName::kDown, kModShift)},
    {"[c", ext(KeyName::kRight, kModShift)},
    {"[d", ext(KeyName::kLeft, kModShift)},
    {"Oa", ext(KeyName::kUp, kModCtrl)},
    {"Ob", ext(KeyName::kDown, kModCtrl)},
    {"Oc", ext(KeyName::kRight, kModCtrl)},
    {"Od", ext(KeyName::kLeft, kModCtrl)},
    // Back-tab.
    {"[Z", ext(KeyName::kNone, kModShift)},
    // Linux console F1 to F5.
    {"[[A", ext(KeyName::kF1)},
    {"[[B", ext(KeyName::kF2)},
    {"[[C", ext(KeyName::kF3)},
    {"[[D", ext(KeyName::kF4)},
    {"[[E", ext(KeyName::kF5)},
    // Keypad keys in application mode are the characters on them.
    {"Oj", chr('*')},
    {"Ok", chr('+')},
    {"Ol", chr(',')},
    {"Om", chr('-')},
    {"On", chr('.')},
    {"Oo", chr('/')},
    {"Op", chr('0')},
    {"Oq", chr('1')},
    {"Or", chr('2')},
    {"Os", chr('3')},
    {"Ot", chr('4')},
    {"Ou", chr('5')},
    {"Ov", chr('6')},
    {"Ow", chr('7')},
    {"Ox", chr('8')},
    {"Oy", chr('9')},
    {"OM", chr(13)},
    {"OX", chr('=')},
};

// The VT220 numbered keys, CSI n ~, with xterm's modifier parameter after the number and rxvt's
// finals for Ctrl ('^'), Shift ('$') and both ('@').
struct NumberedKey {
  int number;
  KeyName name;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, KeyName::kHome}, {2, KeyName::kInsert}, {3, KeyName::kDelete}, {4, KeyName::kEnd},
    {5, KeyName::kPgUp}, {6, KeyName::kPgDn},   {7, KeyName::kHome},   {8, KeyName::kEnd},
    {11, KeyName::kF1},  {12, KeyName::kF2},    {13, KeyName::kF3},    {14, KeyName::kF4},
    {15, KeyName::kF5},  {17, KeyName::kF6},    {18, KeyName::kF7},    {19, KeyName::kF8},
    {20, KeyName::kF9},  {21, KeyName::kF10},   {23, KeyName::kF11},   {24, KeyName::kF12}};

struct NumberedForm {
  const char* tail;
  uint8_t mods;
};
constexpr NumberedForm kNumberedForms[] = {
    {"~", 0}, {";_~", 0}, {"^", kModCtrl}, {"$", kModShift}, {"@", kModCtrl | kModShift}};

// One pattern as its sequences: itself, or its forms for the modifier parameters 2 to 8.
void expand(KeySequenceTable& table, const std::string& pattern, Key key) {
  const size_t at = pattern.find(kModifierDigit);
  const std::string seq = std::string(1, kEsc) + pattern;
  if (at == std::string::npos) {
    table.emplace_back(seq, key);
    return;
  }
  for (int param = 2; param <= 8; ++param) {
    std::string modified = seq;
    modified[at + 1] = static_cast<char>('0' + param);
    Key k = key;
    k.mods |= static_cast<uint8_t>(param - 1);
    table.emplace_back(std::move(modified), k);
  }
}

enum class Parse { kIncomplete, kComplete, kBroken };

// Finds where one sequence after its introducer (the part after Esc) ends. kBroken means the
// last byte does not belong to a sequence; what came before it is an unnamed key and the byte
// stands on its own.
Parse delimitSequence(std::string_view body) {
  std::string_view rest = body.substr(1);
  if (body[0] == '[' && !rest.empty() && rest[0] == '[') {
    // The Linux console's Esc [ [ letter.
    if (rest.size() == 1) return Parse::kIncomplete;
    return isControl(static_cast<uint8_t>(rest[1])) ? Parse::kBroken : Parse::kComplete;
  }
  // Parameter and intermediate bytes (in any order, and anything else that is not a control
  // byte) run to the final byte, so none of the sequence becomes text.
  size_t i = 0;
  for (; i < rest.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(rest[i]);
    if (isControl(b)) return Parse::kBroken;
    if (isFinal(b)) break;
  }
  if (i == rest.size()) return Parse::kIncomplete;
  // Bytes after the final byte are held only while a longer table entry was still possible.
  return i + 1 == rest.size() ? Parse::kComplete : Parse::kBroken;
}

void addMods(Key& key, uint8_t mods) {
  if (mods == 0) return;
  if (!key.isChar()) {
    key.mods |= mods;
  } else {
    key = Key::extended(KeyName::kNone, mods);
  }
}

}  // namespace

KeySequenceTable xtermKeySequences() {
  KeySequenceTable t;
  for (const LetterKey& l : kLetterKeys) {
    for (const char* form : kLetterForms) expand(t, form + std::string(1, l.letter), ext(l.name));
  }
  for (const KeyPattern& p : kKeyPatterns) expand(t, p.sequence, p.key);
  for (const NumberedKey& n : kNumberedKeys) {
    for (const NumberedForm& f : kNumberedForms) {
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about a C string
      // added in front of a temporary string.
      std::string sequence(1, '[');
      sequence += std::to_string(n.number);
      sequence += f.tail;
      expand(t, sequence, Key::extended(n.name, f.mods));
    }
  }
  return t;
}

KeyParser::KeyParser(KeySequenceTable table, TypedCharset charset)
    : table_(std::move(table)), charset_(charset) {
  // An entry that is not an escape sequence would swallow typed text; one that is too long could
  // never be completed.
  std::erase_if(table_, [](const auto& e) {
    return e.first.size() < 2 || e.first[0] != kEsc || e.first.size() > kMaxHeld;
  });
  // Sorted for lookup; of two entries for one sequence the earlier one counts.
  std::stable_sort(table_.begin(), table_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  table_.erase(std::unique(table_.begin(), table_.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               table_.end());
}

void KeyParser::add(uint8_t byte, std::vector<Key>& out) {
  switch (state_) {
    case State::kGround:
      if (byte == kEsc) {
        held_.assign(1, kEsc);
        state_ = State::kSequence;
      } else if (byte >= 0x80) {
        startCharacter(byte, out);
      } else {
        out.push_back(Key::character(byte == 0x7F ? kBackspace : byte));
      }
      return;
    case State::kSwallowing:
      // A control byte is a key of its own; the final byte ends the dropped sequence.
      if (isControl(byte)) {
        state_ = State::kGround;
        add(byte, out);
      } else if (isFinal(byte)) {
        state_ = State::kGround;
      }
      return;
    case State::kSequence:
      addToSequence(byte, out);
      return;
    case State::kCharacter:
      addToCharacter(byte, out);
      return;
  }
}

void KeyParser::startCharacter(uint8_t byte, std::vector<Key>& out) {
  if (!charset_.utf8) {
    const uint8_t pc = charset_.high[byte - 0x80];
    out.push_back(pc != 0 ? Key::character(pc) : Key::untypable());
    return;
  }
  // The lead byte tells how many continuation bytes follow. C0h and C1h could only begin longer
  // forms of ASCII; from F5h up no lead byte is defined.
  if (byte >= 0xC2 && byte <= 0xDF) {
    missing_ = 1, codePoint_ = byte & 0x1F, smallest_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    missing_ = 2, codePoint_ = byte & 0x0F, smallest_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    missing_ = 3, codePoint_ = byte & 0x07, smallest_ = 0x10000;
  } else {
    out.push_back(Key::untypable());
    return;
  }
  state_ = State::kCharacter;
}

void KeyParser::addToCharacter(uint8_t byte, std::vector<Key>& out) {
  if ((byte & 0xC0) != 0x80) {
    // The character was cut short; the byte stands on its own.
    state_ = State::kGround;
    out.push_back(Key::untypable());
    add(byte, out);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--missing_ > 0) return;
  state_ = State::kGround;
  const bool character = codePoint_ >= smallest_ && codePoint_ <= 0x10FFFF &&
                         !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  const uint8_t pc = character ? pcByteOf(codePoint_) : 0;
  out.push_back(pc != 0 ? Key::character(pc) : Key::untypable());
}

void KeyParser::finish(std::vector<Key>& out, Key key, bool afterEsc) {
  held_.clear();
  state_ = State::kGround;
  if (afterEsc) {
    // Alt reaches the program only as Alt with PgUp or PgDn, which some terminals send as Esc
    // and the key's own sequence. For every other key the Esc was pressed before it: a key of
    // its own, acted on first.
    Key withAlt = key;
    addMods(withAlt, kModAlt);
    const int binding = bindingOf(withAlt);
    if (binding != 0 && binding != bindingOf(key)) {
      out.push_back(withAlt);
      return;
    }
    out.push_back(Key::character(kEsc));
  }
  out.push_back(key);
}

void KeyParser::addToSequence(uint8_t byte, std::vector<Key>& out) {
  held_.push_back(static_cast<char>(byte));
  // Esc Esc [ ... : an Esc before a key that has its own sequence.
  const bool afterEsc = held_.size() >= 2 && held_[1] == kEsc;
  const std::string_view seq =
      afterEsc ? std::string_view(held_).substr(1) : std::string_view(held_);

  if (seq.size() == 1) return;  // Esc Esc: the second may begin a sequence

  auto it = std::lower_bound(table_.begin(), table_.end(), seq,
                             [](const auto& e, std::string_view v) { return e.first < v; });
  if (it != table_.end() && it->first == seq) {
    finish(out, it->second, afterEsc);
    return;
  }
  // Entries that begin with these bytes sort right after them.
  const bool prefix = it != table_.end() && it->first.starts_with(seq);

  if (seq.size() == 2 && !prefix && seq[1] != '[' && seq[1] != 'O') {
    // A byte that begins no sequence: every Esc held was a key of its own, and so is the byte
    // (a key typed soon after Esc must not be lost, nor the Esc with it).
    const size_t escs = held_.size() - 1;
    held_.clear();
    state_ = State::kGround;
    out.insert(out.end(), escs, Key::character(kEsc));
    add(byte, out);
    return;
  }

  Parse p = delimitSequence(seq.substr(1));
  // A longer table entry begins with these bytes: wait for it unless the bytes form a key.
  if (prefix && p != Parse::kComplete) p = Parse::kIncomplete;
  switch (p) {
    case Parse::kComplete:
      // A whole sequence that is no key the program knows.
      finish(out, Key::extended(KeyName::kNone), afterEsc);
      return;
    case Parse::kBroken:
      finish(out, Key::extended(KeyName::kNone), afterEsc);
      add(byte, out);
      return;
    case Parse::kIncomplete:
      if (held_.size() >= kMaxHeld) {
        finish(out, Key::extended(KeyName::kNone), afterEsc);
        state_ = State::kSwallowing;
      }
      return;
  }
}

void KeyParser::timeout(std::vector<Key>& out) {
  if (state_ == State::kCharacter) {
    out.push_back(Key::untypable());  // a character never finished
  } else if (state_ == State::kSequence) {
    if (held_.size() == 1) {
      out.push_back(Key::character(kEsc));
    } else if (held_ == "\x1b\x1b") {
      out.push_back(Key::character(kEsc));
      out.push_back(Key::character(kEsc));
    } else {
      finish(out, Key::extended(KeyName::kNone), held_[1] == kEsc);
    }
  }
  held_.clear();
  state_ = State::kGround;
}

}  // namespace quillon
