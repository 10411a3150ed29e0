#include "platform/locale_charset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

namespace quillon {
namespace {

class LocaleCharset : public testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(LocaleCharset, Utf8LocaleTypesUtf8) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_TRUE(typedCharsetOfLocale().utf8);
}

TEST_F(LocaleCharset, TheCLocaleHasNoCharacterBeyondAscii) {
  std::setlocale(LC_ALL, "C");
  const TypedCharset c = typedCharsetOfLocale();
  EXPECT_FALSE(c.utf8);
  EXPECT_TRUE(std::all_of(c.high.begin(), c.high.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace quillon
