#pragma once
// The charset the terminal types and shows text in, as the locale names it (LC_CTYPE): UTF-8, or
// the locale's own charset of one byte a character (ISO 8859-1, KOI8-R ...).
// setlocale(LC_ALL, "") must have run.

#include <array>
#include <string>

#include "platform/pure/key_parser.hpp"

namespace quillon {

TypedCharset typedCharsetOfLocale();
// For each byte of the PC character set, its glyph as the locale's charset writes it; empty where
// that charset lacks the glyph (the terminal then shows an ASCII stand-in).
std::array<std::string, 256> glyphsOfLocale();

}  // namespace quillon
