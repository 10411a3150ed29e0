#include "tools/adif/pc_text.hpp"

#include <array>
#include <cstdint>

#include "platform/pure/cp437.hpp"

namespace quillon::adif {
namespace {

// The upper half of the PC character set, 80h to FFh, in the order of its table. German
// umlauts take the e, as names are written where the letters are missing; other marks are
// dropped. Signs, shades and box drawing have no letter.
constexpr std::array<const char*, 128> kUpperHalf = {
    "C", "ue", "e",  "a", "ae", "a", "a", "c", "e", "e",  "e",  "i", "i", "i", "Ae", "A",  // 80
    "E", "ae", "AE", "o", "oe", "o", "u", "u", "y", "Oe", "Ue", "?", "?", "?", "?",  "f",  // 90
    "a", "i",  "o",  "u", "n",  "N", "a", "o", "?", "?",  "?",  "?", "?", "?", "?",  "?",  // A0
    "?", "?",  "?",  "?", "?",  "?", "?", "?", "?", "?",  "?",  "?", "?", "?", "?",  "?",  // B0
    "?", "?",  "?",  "?", "?",  "?", "?", "?", "?", "?",  "?",  "?", "?", "?", "?",  "?",  // C0
    "?", "?",  "?",  "?", "?",  "?", "?", "?", "?", "?",  "?",  "?", "?", "?", "?",  "?",  // D0
    "a", "ss", "G",  "p", "S",  "s", "u", "t", "F", "Th", "O",  "d", "?", "f", "e",  "?",  // E0
    "?", "?",  "?",  "?", "?",  "?", "?", "?", "?", "?",  "?",  "?", "n", "?", "?",  " ",  // F0
};

}  // namespace

std::string asciiOf(std::string_view pcText) {
  std::string out;
  out.reserve(pcText.size());
  for (const char c : pcText) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else if (b >= 0x80) {
      out += kUpperHalf[b - 0x80];
    } else {
      out += '?';  // the pictures of the control range
    }
  }
  return out;
}

std::string utf8Of(std::string_view pcText) {
  std::string out;
  out.reserve(pcText.size());
  for (const char c : pcText) out += glyphUtf8(static_cast<uint8_t>(c));
  return out;
}

bool isAscii(std::string_view pcText) {
  for (const char c : pcText) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b >= 0x7F) return false;
  }
  return true;
}

}  // namespace quillon::adif
