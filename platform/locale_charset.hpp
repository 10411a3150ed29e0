#pragma once
// The charset the terminal types in, as the locale names it (LC_CTYPE): UTF-8, or the locale's
// own charset of one byte a character (ISO 8859-1, KOI8-R ...). setlocale(LC_ALL, "") must have
// run.

#include "platform/key_parser.hpp"

namespace quillon {

TypedCharset typedCharsetOfLocale();

}  // namespace quillon
