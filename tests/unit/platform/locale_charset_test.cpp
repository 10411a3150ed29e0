/*
 * Checks, under two process locales, which character set typed keys are taken in and what text
 * shows each glyph. Each test sets the locale before it asks, because the functions take no
 * argument and answer for the locale then in force.
 */
#include "platform/terminal/locale_charset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "platform/pure/cp437.hpp"

namespace quillon {
namespace {

class LocaleCharset : public testing::Test {
 protected:
  // The locale belongs to the whole process, so it is put back for the tests that run later, also
  // after a skip or a failure.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(LocaleCharset, Utf8LocaleTypesAndShowsUtf8) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_TRUE(typedCharsetOfLocale().utf8);
  const auto glyphs = glyphsOfLocale();
  for (int b = 0; b < 256; ++b) EXPECT_EQ(glyphs[b], glyphUtf8(static_cast<uint8_t>(b))) << b;
}

TEST_F(LocaleCharset, TheCLocaleHasNoCharacterBeyondAscii) {
  std::setlocale(LC_ALL, "C");
  const TypedCharset c = typedCharsetOfLocale();
  EXPECT_FALSE(c.utf8);
  EXPECT_TRUE(std::all_of(c.high.begin(), c.high.end(), [](uint8_t b) { return b == 0; }));
  // Only the ASCII glyphs can be shown as themselves; the others get stand-ins.
  const auto glyphs = glyphsOfLocale();
  EXPECT_EQ(glyphs['A'], "A");
  EXPECT_EQ(glyphs[0x00], " ");
  EXPECT_EQ(glyphs[0x94], "");
  EXPECT_EQ(glyphs[0x03], "");
}

}  // namespace
}  // namespace quillon
