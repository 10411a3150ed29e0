#pragma once
// The glyphs of the PC code page the screen buffer holds, as a terminal can show them.

#include <cstdint>
#include <string>

namespace quillon {

// The Unicode character of a code-page byte (0 and 255 show as blanks).
char32_t glyphCodePoint(uint8_t byte);
// The same character in UTF-8.
std::string glyphUtf8(uint8_t byte);
// The byte of the PC character set that shows the character c as text (20h to 7Eh, 80h to FFh),
// or 0 when it has none. The pictures of the control range are no text: a typed arrow must not
// become Esc.
uint8_t pcByteOf(char32_t c);
// A printable ASCII stand-in for terminals without UTF-8: the character itself for 32 to 126,
// '*' for the heart, '#' for blocks and shades, line characters for box drawing, '.' for the
// other control-range pictures and '?' for the remaining letters and signs.
char glyphAscii(uint8_t byte);

}  // namespace quillon
