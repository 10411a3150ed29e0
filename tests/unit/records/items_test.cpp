/*
 * Turns bytes into items with ItemReader and items into bytes with ItemWriter. The reading tests
 * go through a fake file built from a string, and the caller, not the data, decides whether an
 * item is read as a number or a text. The writing tests compare exact bytes or feed the result
 * back to a reader, so both classes must agree on quotes, commas and line ends.
 */
#include "records/items.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::FakeInputFile;

// Reads items by their kinds ('N' number, 'T' text); numbers come back in file form.
std::vector<std::string> readKinds(const std::string& data, const std::string& kinds,
                                   bool* endAfter = nullptr) {
  FakeInputFile file(data);
  ItemReader in(file);
  std::vector<std::string> items;
  // Every kind adds one entry, even past the end of the data, so callers may index the result by
  // position: "7" read as NNT gives 7, 0 and an empty text.
  for (char k : kinds) items.push_back(k == 'N' ? fileNumber(in.readNumber()) : in.readText());
  if (endAfter) *endAfter = in.atEnd();
  return items;
}

struct ReadCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  std::string data;
  std::string kinds;
  std::vector<std::string> items;
  bool atEndAfter;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemReaderTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ItemReaderTable, ReadsItemsByKind) {
  const ReadCase& c = GetParam();
  bool end = false;
  EXPECT_EQ(readKinds(c.data, c.kinds, &end), c.items);
  EXPECT_EQ(end, c.atEndAfter);
}

// A CR LF pair is one separator, while two line ends in a row leave an empty item between them.
// The literal with 1Ah inside quotes is split because a hex escape would take in the c and d that
// follow.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ItemReaderTable,
    ::testing::Values(
        ReadCase{"OneLine", "1,\"a\",2\r\n", "NTN", {"1", "a", "2"}, true},
        ReadCase{"LineEndsReadLikeCommas", "1\r\n2\n3\r4", "NNNN", {"1", "2", "3", "4"}, true},
        ReadCase{"EmptyLineIsOneEmptyItem", "\"a\"\r\n\r\n\"b\"\r\n", "TTT", {"a", "", "b"}, true},
        ReadCase{
            "BlanksBeforeItemsSkipped", "  12 ,  \"x y\" ,\t3", "NTN", {"12", "x y", "3"}, true},
        ReadCase{"NumberEndsAtBlank", "12 34\r\n", "NN", {"12", "34"}, true},
        ReadCase{"QuotedHoldsCommasAndLineEnds", "\"a,b\r\nc\",5", "TN", {"a,b\r\nc", "5"}, true},
        ReadCase{"AfterClosingQuoteDroppedToSeparator", "\"ab\"cd,7", "TN", {"ab", "7"}, true},
        ReadCase{"UnquotedRunsToComma", "hello world,x\r\n", "TT", {"hello world", "x"}, true},
        ReadCase{"NotANumberIsZero", "abc,5", "NN", {"0", "5"}, true},
        ReadCase{"EmptyNumberIsZero", ",5", "NN", {"0", "5"}, true},
        ReadCase{"NumberForms",
                 "-3,.5,14.235,1E3,+2",
                 "NNNNN",
                 {"-3", ".5", "14.235", "1000", "2"},
                 true},
        ReadCase{"EndOfFileByteEndsTheReader", "1,2\x1a,3\r\n", "NN", {"1", "2"}, true},
        ReadCase{"ReadsPastTheEndGiveEmpty", "7", "NNT", {"7", "0", ""}, true},
        ReadCase{"UnterminatedQuoteRunsToTheEnd", "\"abc, d", "T", {"abc, d"}, true},
        ReadCase{"EndOfFileByteInsideQuotes",
                 "\"ab\x1a"
                 "cd\"",
                 "T",
                 {"ab"},
                 true},
        ReadCase{"ItemLeftBeforeTheEnd", "1,2,3", "NN", {"1", "2"}, false},
        ReadCase{"OnlyCarriageReturnQuoted", "\"\r\",4\r\n", "TN", {"\r", "4"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemReader, KeepsAtMost255CharactersAndSkipsTheRestOfTheItem) {
  const std::string longText(300, 'x');
  bool end = false;
  // The item after each overlong one shows that reading resumed at the separator. The sevens come
  // back written out in full, so their length counts the digits kept: 255 of 300.
  auto items = readKinds(
      "\"" + longText + "\",\"next\"\r\n" + longText + ",9\r\n" + std::string(300, '7') + ",8",
      "TTTNNN", &end);
  EXPECT_EQ(items[0], std::string(255, 'x'));
  EXPECT_EQ(items[1], "next");
  EXPECT_EQ(items[2], std::string(255, 'x'));
  EXPECT_EQ(items[3], "9");
  EXPECT_EQ(items[4].size(), 255u);  // 255 sevens, the rest of the item skipped
  EXPECT_EQ(items[5], "8");
  EXPECT_TRUE(end);
}

TEST(ItemReader, WholeNumbersRoundHalfEvenAndClampToTheirRange) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"2.5", 2},         {"1.5", 2},      {"0.5", 0},        {"-0.5", 0},
               {"3.5", 4},         {"1e30", 32767}, {"-1e30", -32768}, {"1e400", 32767},
               {"-1e400", -32768}, {"junk", 0},     {"32767.4", 32767}};
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A number too big for a
  // double, such as 1e400, ends at the bound just as 1e30 does.
  for (const Case& c : cases) {
    FakeInputFile file(c.text);
    ItemReader in(file);
    EXPECT_EQ(in.readWhole(INT16_MIN, INT16_MAX), c.expected) << c.text;
  }
}

TEST(ItemReader, NoiseAlwaysReachesTheEndWithBoundedItems) {
  std::mt19937 gen(12345);
  for (int round = 0; round < 50; ++round) {
    std::string noise(4096 + round * 97, '\0');
    for (char& c : noise) c = static_cast<char>(gen() & 0xFF);
    // Keep the 1Ah byte out of most rounds so the whole buffer is walked.
    if (round % 5 != 0) {
      for (char& c : noise) c = c == '\x1a' ? 'a' : c;
    }
    FakeInputFile file(noise);
    ItemReader in(file);
    size_t reads = 0;
    while (!in.atEnd()) {
      // Reads that each take at least one byte can number at most noise.size(), so this turns an
      // endless loop into a failure.
      ASSERT_LT(reads, noise.size() + 1) << "a read consumed nothing";
      if (gen() & 1) {
        EXPECT_LE(in.readText().size(), ItemReader::kMaxItem);
      } else {
        in.readNumber();
      }
      ++reads;
    }
  }
}

TEST(ItemWriter, WritesQuotedTextsBareNumbersCommasAndCrLf) {
  ItemWriter out;
  out.number(4).text("Version 3.1a").endLine();
  // Widening 14.235f to double exposes the float's rounding, hence 14.23499965667725 in the output
  // rather than 14.235.
  out.number(3)
      .number(static_cast<double>(14.235f))
      .text("USB")
      .text("a, b")
      .number(-0.5)
      .endLine();
  out.number(0.5).endLine();
  EXPECT_EQ(out.str(),
            "4,\"Version 3.1a\"\r\n"
            "3,14.23499965667725,\"USB\",\"a, b\",-.5\r\n"
            ".5\r\n");
  EXPECT_EQ(out.replacedQuotes(), 0);
}

// Left as it is, the inner quote would close the item: the reader would return "say " and drop the
// rest up to the comma.
TEST(ItemWriter, ADoubleQuoteInATextBecomesAnApostrophe) {
  ItemWriter out;
  out.text("say \"hi\"").number(1).endLine();
  EXPECT_EQ(out.str(), "\"say 'hi'\",1\r\n");
  EXPECT_EQ(out.replacedQuotes(), 2);

  bool end = false;
  EXPECT_EQ(readKinds(out.str(), "TN", &end), (std::vector<std::string>{"say 'hi'", "1"}));
  EXPECT_TRUE(end);
}

TEST(ItemWriter, WrittenItemsReadBackAsWritten) {
  // Without quotes, leading blanks would be skipped and a comma or CR would split the item. The
  // 2.25 after each text is exact in binary, so == holds, and it shows that the reader is still in
  // step.
  const std::vector<std::string> texts = {"", "\r", "a,b", "  lead", "tail  ", "\x1b", "\xDB\x03"};
  ItemWriter out;
  for (const auto& t : texts) out.text(t).number(2.25).endLine();
  FakeInputFile file(out.str());
  ItemReader in(file);
  for (const auto& t : texts) {
    EXPECT_EQ(in.readText(), t);
    EXPECT_EQ(in.readNumber(), 2.25);
  }
  EXPECT_TRUE(in.atEnd());
}

}  // namespace
}  // namespace quillon
