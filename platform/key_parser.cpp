#include "platform/key_parser.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace quillon {
namespace {

// Longest run of bytes held for one sequence. Anything longer is not a key any terminal sends.
constexpr size_t kMaxHeld = 32;
// Held after an over-long sequence has been reported: the rest of it is swallowed up to its final
// byte, so its tail never turns into typed text. Esc NUL is otherwise resolved at once, so it can
// never be a real held prefix.
const std::string kSwallowing("\x1b\0", 2);

bool isParam(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool isIntermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F && b != '$';
}
// '$' is an intermediate byte in ECMA-48, but rxvt ends its Shift-modified keys with it.
bool isFinal(uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || b == '$';
}
bool isControl(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}

uint8_t modsFromParam(long param) {
  if (param <= 1) return 0;
  return static_cast<uint8_t>(std::min(param - 1, 255L));
}

// The numbers of a parameter string "n;m", each defaulting to 1 when empty. Sub-parameters after
// ':' are ignored. Empty when the string is not plain digits and separators (private markers).
std::optional<std::pair<long, long>> parseParams(std::string_view p) {
  long values[2] = {1, 1};
  int index = 0;
  bool inSub = false;
  long current = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (inSub) continue;
      current = current < 0 ? c - '0' : std::min(current * 10 + (c - '0'), 100000L);
    } else if (c == ';') {
      if (index < 2 && current >= 0) values[index] = current;
      ++index;
      current = -1;
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else {
      return std::nullopt;
    }
  }
  if (index < 2 && current >= 0) values[index] = current;
  return std::make_pair(values[0], values[1]);
}

std::optional<KeyName> letterKey(uint8_t final) {
  switch (final) {
    case 'A':
      return KeyName::kUp;
    case 'B':
      return KeyName::kDown;
    case 'C':
      return KeyName::kRight;
    case 'D':
      return KeyName::kLeft;
    case 'H':
      return KeyName::kHome;
    case 'F':
      return KeyName::kEnd;
    case 'P':
      return KeyName::kF1;
    case 'Q':
      return KeyName::kF2;
    case 'R':
      return KeyName::kF3;
    case 'S':
      return KeyName::kF4;
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case cursor letters: Shift after CSI, Ctrl after SS3.
std::optional<KeyName> lowerCursorKey(uint8_t final) {
  switch (final) {
    case 'a':
      return KeyName::kUp;
    case 'b':
      return KeyName::kDown;
    case 'c':
      return KeyName::kRight;
    case 'd':
      return KeyName::kLeft;
    default:
      return std::nullopt;
  }
}

// The VT220 numbered keys, CSI n ~.
KeyName tildeKey(long n) {
  switch (n) {
    case 1:
      return KeyName::kHome;
    case 2:
      return KeyName::kInsert;
    case 3:
      return KeyName::kDelete;
    case 4:
      return KeyName::kEnd;
    case 5:
      return KeyName::kPgUp;
    case 6:
      return KeyName::kPgDn;
    case 7:
      return KeyName::kHome;
    case 8:
      return KeyName::kEnd;
    case 11:
      return KeyName::kF1;
    case 12:
      return KeyName::kF2;
    case 13:
      return KeyName::kF3;
    case 14:
      return KeyName::kF4;
    case 15:
      return KeyName::kF5;
    case 17:
      return KeyName::kF6;
    case 18:
      return KeyName::kF7;
    case 19:
      return KeyName::kF8;
    case 20:
      return KeyName::kF9;
    case 21:
      return KeyName::kF10;
    case 23:
      return KeyName::kF11;
    case 24:
      return KeyName::kF12;
    default:
      return KeyName::kNone;
  }
}

// The character a keypad key sends in application keypad mode (SS3 j..y, M, X).
std::optional<uint8_t> keypadChar(uint8_t final) {
  if (final >= 'j' && final <= 'y') return static_cast<uint8_t>("*+,-./0123456789"[final - 'j']);
  if (final == 'M') return 13;
  if (final == 'X') return '=';
  return std::nullopt;
}

Key csiKey(std::string_view params, std::string_view intermediates, uint8_t final) {
  if (params == "[" && intermediates.empty() && final >= 'A' && final <= 'E') {
    // Linux console F1..F5.
    return Key::extended(static_cast<KeyName>(static_cast<int>(KeyName::kF1) + (final - 'A')));
  }
  auto p = parseParams(params);
  if (!p || !intermediates.empty()) return Key::extended(KeyName::kNone);
  const auto [n, m] = *p;
  const uint8_t mods = modsFromParam(m);
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    uint8_t extra = final == '^' ? kModCtrl : final == '$' ? kModShift : 0;
    if (final == '@') extra = kModCtrl | kModShift;
    return Key::extended(tildeKey(params.empty() ? 0 : n), mods | extra);
  }
  if (auto k = letterKey(final); k && n == 1) return Key::extended(*k, mods);
  if (auto k = lowerCursorKey(final); k && params.empty()) return Key::extended(*k, kModShift);
  if (final == 'Z') return Key::extended(KeyName::kNone, kModShift);  // back-tab
  return Key::extended(KeyName::kNone, mods);
}

Key ss3Key(std::string_view params, uint8_t final) {
  auto p = parseParams(params);
  if (!p) return Key::extended(KeyName::kNone);
  // Old xterms put the modifier alone after SS3 (ESC O 5 P); "1;5" is accepted as well.
  const uint8_t mods =
      modsFromParam(params.find(';') != std::string_view::npos ? p->second : p->first);
  if (auto k = letterKey(final)) return Key::extended(*k, mods);
  if (auto k = lowerCursorKey(final); k && params.empty()) return Key::extended(*k, kModCtrl);
  if (auto c = keypadChar(final); c && params.empty()) return Key::character(*c);
  return Key::extended(KeyName::kNone, mods);
}

enum class Parse { kIncomplete, kComplete, kBroken };

// Reads one sequence after its introducer (the part after ESC). kBroken means the last byte does
// not belong to a sequence; what came before it is an unnamed key and the byte stands on its own.
Parse parseSequence(std::string_view body, Key& key) {
  const char intro = body[0];
  std::string_view rest = body.substr(1);
  if (intro == '[' && !rest.empty() && rest[0] == '[') {
    if (rest.size() == 1) return Parse::kIncomplete;
    const uint8_t f = static_cast<uint8_t>(rest[1]);
    if (isControl(f)) return Parse::kBroken;
    key = csiKey("[", "", f);
    return Parse::kComplete;
  }
  // Parameter bytes, then intermediate bytes, then the final byte. Bytes out of that order make
  // the sequence malformed but it still runs to its final byte, so none of it becomes text.
  size_t paramEnd = 0, i = 0;
  bool malformed = false, seenIntermediate = false;
  for (; i < rest.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(rest[i]);
    if (isControl(b)) return Parse::kBroken;
    if (isParam(b)) {
      if (seenIntermediate) malformed = true;
      paramEnd = i + 1;
    } else if (isIntermediate(b)) {
      seenIntermediate = true;
    } else if (isFinal(b)) {
      break;
    } else {
      malformed = true;
    }
  }
  if (i == rest.size()) return Parse::kIncomplete;
  const uint8_t last = static_cast<uint8_t>(rest[i]);
  // Bytes after the final byte are held only while a longer table entry was still possible.
  if (i + 1 != rest.size()) return Parse::kBroken;
  if (malformed) {
    key = Key::extended(KeyName::kNone);
    return Parse::kComplete;
  }
  const std::string_view params = rest.substr(0, paramEnd);
  const std::string_view inter = rest.substr(paramEnd, i - paramEnd);
  if (intro == '[') {
    key = csiKey(params, inter, last);
  } else {
    key = inter.empty() ? ss3Key(params, last) : Key::extended(KeyName::kNone);
  }
  return Parse::kComplete;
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
  auto add = [&t](std::string seq, KeyName name, uint8_t mods = 0) {
    t.emplace_back(std::move(seq), Key::extended(name, mods));
  };
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  const std::pair<char, KeyName> cursor[] = {{'A', KeyName::kUp},    {'B', KeyName::kDown},
                                             {'C', KeyName::kRight}, {'D', KeyName::kLeft},
                                             {'H', KeyName::kHome},  {'F', KeyName::kEnd}};
  for (auto [c, name] : cursor) {
    add(csi + c, name);
    add(ss3 + c, name);
  }
  const std::pair<char, KeyName> pf[] = {
      {'P', KeyName::kF1}, {'Q', KeyName::kF2}, {'R', KeyName::kF3}, {'S', KeyName::kF4}};
  for (auto [c, name] : pf) add(ss3 + c, name);
  const std::pair<int, KeyName> numbered[] = {
      {1, KeyName::kHome}, {2, KeyName::kInsert}, {3, KeyName::kDelete}, {4, KeyName::kEnd},
      {5, KeyName::kPgUp}, {6, KeyName::kPgDn},   {7, KeyName::kHome},   {8, KeyName::kEnd},
      {11, KeyName::kF1},  {12, KeyName::kF2},    {13, KeyName::kF3},    {14, KeyName::kF4},
      {15, KeyName::kF5},  {17, KeyName::kF6},    {18, KeyName::kF7},    {19, KeyName::kF8},
      {20, KeyName::kF9},  {21, KeyName::kF10},   {23, KeyName::kF11},   {24, KeyName::kF12}};
  for (auto [n, name] : numbered) add(csi + std::to_string(n) + "~", name);
  // The modified keys that carry bindings, in xterm's form with every modifier combination.
  for (int m = 2; m <= 8; ++m) {
    const auto mods = static_cast<uint8_t>(m - 1);
    add(csi + "5;" + std::to_string(m) + "~", KeyName::kPgUp, mods);
    add(csi + "6;" + std::to_string(m) + "~", KeyName::kPgDn, mods);
    add(csi + "1;" + std::to_string(m) + "H", KeyName::kHome, mods);
  }
  // rxvt: '^' Ctrl, '$' Shift, '@' Ctrl+Shift on the numbered keys; lower-case cursor letters.
  for (int n : {5, 6, 7}) {
    const KeyName name = n == 5 ? KeyName::kPgUp : n == 6 ? KeyName::kPgDn : KeyName::kHome;
    add(csi + std::to_string(n) + "^", name, kModCtrl);
    add(csi + std::to_string(n) + "$", name, kModShift);
    add(csi + std::to_string(n) + "@", name, kModCtrl | kModShift);
  }
  const std::pair<char, KeyName> lower[] = {
      {'a', KeyName::kUp}, {'b', KeyName::kDown}, {'c', KeyName::kRight}, {'d', KeyName::kLeft}};
  for (auto [c, name] : lower) {
    add(csi + c, name, kModShift);
    add(ss3 + c, name, kModCtrl);
  }
  // Linux console F1..F5.
  const KeyName linuxF[] = {KeyName::kF1, KeyName::kF2, KeyName::kF3, KeyName::kF4, KeyName::kF5};
  for (int i = 0; i < 5; ++i) add(csi + "[" + static_cast<char>('A' + i), linuxF[i]);
  return t;
}

KeyParser::KeyParser(KeySequenceTable table) : table_(std::move(table)) {
  // An entry that is not an escape sequence would swallow typed text; one that is too long could
  // never be completed.
  std::erase_if(table_, [](const auto& e) {
    return e.first.size() < 2 || e.first[0] != kEsc || e.first.size() > kMaxHeld;
  });
}

void KeyParser::add(uint8_t byte, std::vector<Key>& out) {
  if (held_.empty()) {
    if (byte == static_cast<uint8_t>(kEsc)) {
      held_.push_back(kEsc);
    } else {
      out.push_back(Key::character(byte == 0x7F ? 8 : byte));
    }
    return;
  }
  if (held_ == kSwallowing) {
    // A control byte is a key of its own; the final byte ends the dropped sequence.
    if (isControl(byte)) {
      held_.clear();
      add(byte, out);
    } else if (isFinal(byte)) {
      held_.clear();
    }
    return;
  }

  held_.push_back(static_cast<char>(byte));
  // Esc Esc [ ... is how some terminals send Alt with a key that has its own sequence.
  const bool meta = held_.size() >= 2 && held_[1] == kEsc;
  const std::string_view seq = meta ? std::string_view(held_).substr(1) : std::string_view(held_);
  const uint8_t extraMods = meta ? kModAlt : 0;

  if (seq.size() == 1) return;  // Esc Esc: wait for what follows
  if (seq.size() == 2) {
    const char c = seq[1];
    if (c == '[' || c == 'O') return;
    if (meta) {
      // Esc pressed, then something else: the first Esc stands alone.
      held_.erase(0, 1);
      out.push_back(Key::character(kEsc));
      held_.pop_back();
      add(byte, out);
      return;
    }
    // Esc followed by a key: Alt with that key.
    held_.clear();
    out.push_back(Key::extended(KeyName::kNone, kModAlt));
    return;
  }

  bool prefix = false;
  for (const auto& [s, key] : table_) {
    if (s == seq) {
      Key k = key;
      addMods(k, extraMods);
      held_.clear();
      out.push_back(k);
      return;
    }
    if (!prefix && s.size() > seq.size() && s.starts_with(seq)) prefix = true;
  }

  Key key;
  Parse p = parseSequence(seq.substr(1), key);
  // A longer table entry begins with these bytes: wait for it unless the bytes form a key.
  if (prefix && p != Parse::kComplete) p = Parse::kIncomplete;
  switch (p) {
    case Parse::kComplete:
      addMods(key, extraMods);
      held_.clear();
      out.push_back(key);
      return;
    case Parse::kBroken:
      held_.clear();
      out.push_back(Key::extended(KeyName::kNone, extraMods));
      add(byte, out);
      return;
    case Parse::kIncomplete:
      if (held_.size() >= kMaxHeld) {
        out.push_back(Key::extended(KeyName::kNone, extraMods));
        held_ = kSwallowing;
      }
      return;
  }
}

void KeyParser::timeout(std::vector<Key>& out) {
  if (held_.empty()) return;
  if (held_ == kSwallowing) {
    held_.clear();
    return;
  }
  if (held_.size() == 1) {
    out.push_back(Key::character(kEsc));
  } else if (held_ == "\x1b\x1b") {
    out.push_back(Key::character(kEsc));
    out.push_back(Key::character(kEsc));
  } else {
    out.push_back(Key::extended(KeyName::kNone, held_[1] == kEsc ? kModAlt : 0));
  }
  held_.clear();
}

}  // namespace quillon
