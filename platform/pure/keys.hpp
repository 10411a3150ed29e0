#pragma once
// One key as the program reads it: an ordinary character (one byte of the PC character set,
// Enter 13, Esc 27, Backspace 8), an extended key with its modifiers, or a typed character the
// PC character set lacks.

#include <cstdint>

namespace quillon {

// The control characters the program acts on.
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;

enum class KeyName : uint8_t {
  kNone,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kPgUp,
  kPgDn,
  kHome,
  kEnd,
  kInsert,
  kDelete,
};

// Modifier bits as xterm encodes them (its parameter is 1 + these).
inline constexpr uint8_t kModShift = 1;
inline constexpr uint8_t kModAlt = 2;
inline constexpr uint8_t kModCtrl = 4;

struct Key {
  enum class Kind : uint8_t { kChar, kExtended, kUntypable };
  Kind kind = Kind::kChar;
  uint8_t ch = 0;
  KeyName name = KeyName::kNone;
  uint8_t mods = 0;

  static Key character(uint8_t c) { return Key{Kind::kChar, c, KeyName::kNone, 0}; }
  static Key extended(KeyName n, uint8_t m = 0) { return Key{Kind::kExtended, 0, n, m}; }
  // A character with no PC byte, or bytes that are no character of the terminal's charset.
  static Key untypable() { return Key{Kind::kUntypable, 0, KeyName::kNone, 0}; }
  bool isChar() const { return kind == Kind::kChar; }
  bool operator==(const Key&) const = default;
};

// The key binding (1 to 21) a key belongs to, 0 for none. F1 to F10 and the cursor keys are
// bound whatever the modifiers; PgUp, PgDn and Home only with exactly Ctrl, Alt or Shift.
int bindingOf(const Key& key);

}  // namespace quillon
