#include "platform/pure/visible_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

TEST(VisibleText, ReplacesControlsAndBrokenUtf8AndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"minicom", "minicom"},
      {"", ""},
      // Erase the screen and set the window title.
      {"\x1b[2J\x1b]0;owned\x07", "?[2J?]0;owned?"},
      {"tab\there\r\nnul" + std::string(1, '\0'), "tab?here??nul?"},
      {"del\x7f", "del?"},
      // C1 controls as the bare byte and as their UTF-8 form (U+009B is CSI).
      {"\x9b"
       "31m",
       "?31m"},
      {"\xc2\x9b"
       "31m",
       "?31m"},
      // Well-formed UTF-8 stays: Latin, CJK, an emoji.
      {"\xc3\xbc"
       "berwach",
       "\xc3\xbc"
       "berwach"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"\xf0\x9f\x93\xbb", "\xf0\x9f\x93\xbb"},
      // A lead byte without its continuation, a stray continuation, an overlong slash, a
      // surrogate, a code point above U+10FFFF, a sequence cut at the end.
      {"\xc3(", "?("},
      {"a\x80z", "a?z"},
      {"\xc0\xaf", "??"},
      {"\xed\xa0\x80", "???"},
      {"\xf4\x90\x80\x80", "????"},
      {"end\xe6\x97", "end??"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(visibleText(in), out) << in;
}

}  // namespace
}  // namespace quillon
