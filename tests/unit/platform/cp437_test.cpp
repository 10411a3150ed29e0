#include "platform/pure/cp437.hpp"

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct GlyphCase {
  uint8_t byte;
  const char* utf8;
  char ascii;
};

TEST(Cp437, TableRows) {
  const GlyphCase cases[] = {
      {0x00, " ", ' '},      {0x03, "\u2665", '*'},  // pacing heart
      {0xDB, "\u2588", '#'},                         // full block
      {0x01, "\u263A", '.'}, {0x07, "\u2022", '.'},  // BEL is a bullet, never a bell
      {0x1B, "\u2190", '<'},                         // ESC is an arrow, never an escape
      {0x7F, "\u2302", '.'}, {'A', "A", 'A'},       {'~', "~", '~'},
      {0x80, "\u00C7", '?'}, {0x9B, "\u00A2", '?'},  // C1 CSI in Latin-1 terms: here a cent sign
      {0xB3, "\u2502", '|'}, {0xC4, "\u2500", '-'}, {0xC9, "\u2554", '+'},
      {0xB0, "\u2591", '#'}, {0xE1, "\u00DF", '?'}, {0xFF, "\u00A0", ' '},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(glyphUtf8(c.byte), c.utf8);
    EXPECT_EQ(glyphAscii(c.byte), c.ascii);
  }
}

TEST(Cp437, NoGlyphIsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t cp = glyphCodePoint(static_cast<uint8_t>(b));
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0));
    const char a = glyphAscii(static_cast<uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F);
  }
}

TEST(Cp437, UpperHalfIsDistinct) {
  // A slip in the table shows up as two bytes with one glyph.
  for (int a = 0x80; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      EXPECT_NE(glyphCodePoint(static_cast<uint8_t>(a)), glyphCodePoint(static_cast<uint8_t>(b)))
          << a << " " << b;
    }
  }
}

TEST(Cp437, EveryTextGlyphIsTypedAsItsOwnByte) {
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;
    SCOPED_TRACE(b);
    EXPECT_EQ(pcByteOf(glyphCodePoint(static_cast<uint8_t>(b))), b);
  }
  // The pictures of the control range (00h is a blank) and characters outside the set are no
  // typed text.
  for (int b = 1; b < 0x20; ++b) EXPECT_EQ(pcByteOf(glyphCodePoint(static_cast<uint8_t>(b))), 0);
  EXPECT_EQ(pcByteOf(U'\u2302'), 0);  // the house of 7Fh
  EXPECT_EQ(pcByteOf(U'\u20AC'), 0);
  EXPECT_EQ(pcByteOf(U'\u0141'), 0);
  EXPECT_EQ(pcByteOf(0x9B), 0);
}

}  // namespace
}  // namespace quillon
