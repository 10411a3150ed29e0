#include "platform/terminal/locale_charset.hpp"

#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/pure/cp437.hpp"

namespace quillon {

TypedCharset typedCharsetOfLocale() {
  TypedCharset charset;
  const char* codeset = nl_langinfo(CODESET);
  charset.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  if (charset.utf8) return charset;
  // glibc's wide characters are Unicode code points, which is what the PC table is written in.
  // Bytes the locale does not define (every one from 80h up in the C locale) stay 0: untypable.
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::mbstate_t state{};
    const char byte = static_cast<char>(b);
    wchar_t wc = 0;
    if (std::mbrtowc(&wc, &byte, 1, &state) == 1) {
      charset.high[b - 0x80] = pcByteOf(static_cast<char32_t>(wc));
    }
  }
  return charset;
}

std::array<std::string, 256> glyphsOfLocale() {
  std::array<std::string, 256> glyphs;
  for (int b = 0; b < 256; ++b) {
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    const size_t n =
        std::wcrtomb(bytes, static_cast<wchar_t>(glyphCodePoint(static_cast<uint8_t>(b))), &state);
    if (n != static_cast<size_t>(-1)) glyphs[b].assign(bytes, n);
  }
  return glyphs;
}

}  // namespace quillon
