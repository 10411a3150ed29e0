#pragma once
// The glyphs of the PC code page the screen buffer holds, as a terminal can show them.

#include <cstdint>
#include <string>

namespace quillon {

// The Unicode character of a code-page byte (0 and 255 show as blanks).
char32_t glyphCodePoint(uint8_t byte);
// The same character in UTF-8.
std::string glyphUtf8(uint8_t byte);
// A printable ASCII stand-in for terminals without UTF-8: the character itself for 32 to 126,
// '*' for the heart, '#' for blocks and shades, line characters for box drawing, '.' for the
// other control-range pictures and '?' for the remaining letters and signs.
char glyphAscii(uint8_t byte);

}  // namespace quillon
