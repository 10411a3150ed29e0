/*
 * Turns a key into its binding number in two passes: first by name alone, then by name together
 * with modifiers. Keys that neither pass matches, untypable ones included, end at 0.
 */
#include "platform/pure/keys.hpp"

namespace quillon {

int bindingOf(const Key& key) {
  if (key.isChar()) return 0;
  switch (key.name) {
    case KeyName::kF1:
      return 1;
    case KeyName::kF2:
      return 2;
    case KeyName::kF3:
      return 3;
    case KeyName::kF4:
      return 4;
    case KeyName::kF5:
      return 5;
    case KeyName::kF6:
      return 6;
    case KeyName::kF7:
      return 7;
    case KeyName::kF8:
      return 8;
    case KeyName::kF9:
      return 9;
    case KeyName::kF10:
      return 10;
    case KeyName::kUp:
      return 11;
    case KeyName::kLeft:
      return 12;
    case KeyName::kRight:
      return 13;
    case KeyName::kDown:
      return 14;
    default:
      break;
  }
  const bool pgDn = key.name == KeyName::kPgDn, pgUp = key.name == KeyName::kPgUp;
  // The modifier byte is compared whole, not bit by bit: Ctrl gives 4 and matches, while Ctrl with
  // Shift gives 5, matches no case and yields 0.
  switch (key.mods) {
    case kModCtrl:
      if (pgDn) return 15;
      if (pgUp) return 16;
      if (key.name == KeyName::kHome) return 17;
      break;
    case kModAlt:
      if (pgDn) return 18;
      if (pgUp) return 19;
      break;
    case kModShift:
      if (pgDn) return 20;
      if (pgUp) return 21;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace quillon
