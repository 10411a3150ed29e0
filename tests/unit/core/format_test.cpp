/*
 * Checks how numbers and text are turned into fixed-width fields, file text and printed text, and
 * how numbers are read back from typed text. Most tests walk a table of inputs with exact expected
 * strings, so blanks and signs count as much as digits. One test compares fields with snprintf
 * over many generated values. The last fixture switches the process-wide locale and repeats a few
 * conversions, so it must put the old locale back for the tests that follow.
 */
#include "core/format.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    double in, out;
  } cases[] = {{2.5, 2},  {1.5, 2},   {0.5, 0},    {3.5, 4},
               {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
  for (auto c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

// The longest numeric start of the text counts and the rest is ignored: "12/31/99" gives 12, and
// "1e" gives 1 because its exponent has no digits. A D works as an exponent letter too, so "1D2"
// is 100. Text with no number at its start gives 0, not an error.
TEST(ReadNumber, ReadsFromTheStartOfTheText) {
  const struct {
    const char* in;
    double out;
  } cases[] = {
      {"14234.5", 14234.5}, {"  3", 3},       {"3x", 3},   {"x3", 0},     {"", 0},      {"\r", 0},
      {"-0.6", -0.6},       {"+2", 2},        {".5", 0.5}, {"1e3", 1000}, {"1D2", 100}, {"1e", 1},
      {"7:00", 7},          {"12/31/99", 12}, {"-", 0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(readNumber(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isinf(readNumber("1e999")));
  EXPECT_EQ(readNumber("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(readNumber("1e-999"), 0);
  EXPECT_EQ(readNumber("0.00001e-400"), 0);
  // Overflow must also be caught when it comes from sheer length, with no exponent in the text.
  EXPECT_EQ(readNumber(std::string(5000, '9')), std::numeric_limits<double>::infinity());
}

TEST(ClampWhole, HugeAndOddValuesStayInsideTheRange) {
  EXPECT_EQ(clampWhole(1e300, -32768, 32767), 32767);
  EXPECT_EQ(clampWhole(-1e300, -32768, 32767), -32768);
  // NaN compares false with both bounds, so it needs a defined result: the lower bound.
  EXPECT_EQ(clampWhole(std::nan(""), -32768, 32767), -32768);
  EXPECT_EQ(clampWhole(2.5, 0, 99), 2);
}

// The width is ints + decs, plus one for the point when decs is not 0: 145.5 with 5 and 5 fills 11
// cells. A minus sign uses one of the integer cells. A number that does not fit is written whole
// after a %, making the result longer than the field, and a value that rounds to zero loses its
// sign.
TEST(NumberField, RightAlignsAndMarksOverflow) {
  const struct {
    double v;
    int ints, decs;
    const char* out;
  } cases[] = {{145.5, 5, 5, "  145.50000"},
               {0.6, 5, 5, "    0.60000"},
               {14.235, 4, 3, "  14.235"},
               {1296.1, 4, 3, "1296.100"},
               {7.0406, 4, 3, "   7.041"},
               {1296.1, 3, 3, "%1296.100"},
               {1, 2, 0, " 1"},
               {123, 2, 0, "%123"},
               {57, 3, 0, " 57"},
               {1234567, 6, 0, "%1234567"},
               {-0.6, 5, 5, "   -0.60000"},
               {-0.0000001, 5, 5, "    0.00000"}};
  for (auto c : cases) EXPECT_EQ(numberField(c.v, c.ints, c.decs), c.out) << c.v;
}

// The digits of a field are the exact value's rounded to nearest, as printf makes them: for
// frequencies in whole hertz and their ten-hertz steps, values a hair from a half either way,
// exact binary halves (which go to even), and values at random over many sizes and places.
TEST(NumberField, DigitsAreTheExactValueRounded) {
  std::vector<std::pair<double, int>> values;
  // 14123455 Hz is 14.123455 MHz, which looks like a tie at five places, but the stored double
  // lies slightly to one side, and that decides the last digit.
  for (int64_t hz : {0LL, 1LL, 5LL, 15LL, 30000LL, 14123455LL, 14123450LL, 145999995LL,
                     1299999999LL, 29999995LL}) {
    values.push_back({static_cast<double>(hz) / 1e6, 5});
    values.push_back({static_cast<double>(hz) / 1e6, 3});
  }
  for (double v : {0.125, 0.375, 2.5, 3.5, 1.0 / 3, 2.0 / 3, 0.000005, 0.000015, 999999999.5}) {
    for (int places : {0, 1, 2, 5, 9}) {
      for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300), -v})
        values.push_back({w, places});
    }
  }
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes run from 1e-4 to below 1e8, so sign and digits fit the 11 integer cells and no %
    // mark appears.
    const double v = std::pow(10.0, unit(rng) * 12 - 4) * (i % 2 ? 1 : -1);
    values.push_back({v, static_cast<int>(rng() % 11)});
  }
  for (const auto& [v, places] : values) {
    char want[64];
    // printf's width covers the whole field: 11 integer cells, the point and the decimals, so 15
    // for three places. With no places there is no point, which leaves 11.
    std::snprintf(want, sizeof want, "%*.*f", places > 0 ? 12 + places : 11, places, v);
    // A value that rounds to zero shows no sign.
    if (std::strtod(want, nullptr) == 0) continue;
    ASSERT_EQ(numberField(v, 11, places), want) << v << " " << places;
  }
}

TEST(TextField, CutsOrPads) {
  EXPECT_EQ(textField("SSB(R7000)", 6), "SSB(R7");
  EXPECT_EQ(textField(" C W ", 6), " C W  ");
  EXPECT_EQ(textField("", 3), "   ");
}

// A float widened to double shows its own error, so 14.235f becomes 14.23499965667725. Exponents
// are written out as zeros, and zeros before the first significant digit do not count towards the
// sixteen.
TEST(FileNumber, SixteenSignificantDigitsWithoutLeadingZero) {
  const struct {
    double v;
    const char* out;
  } cases[] = {{static_cast<double>(14.235f), "14.23499965667725"},
               {static_cast<double>(28.4f), "28.39999961853027"},
               {14.235, "14.235"},
               {0.5, ".5"},
               {-0.5, "-.5"},
               {2, "2"},
               {-3, "-3"},
               {0, "0"},
               {1.5, "1.5"},
               {145.5, "145.5"},
               {0.0001, ".0001"},
               {1e-7, ".0000001"},
               {1e20, "100000000000000000000"},
               {1.234567890123457e17, "123456789012345700"},
               {4.515984999999999e-06, ".000004515984999999999"},
               {1234.5, "1234.5"},
               {-0.000123, "-.000123"},
               {99999, "99999"}};
  for (auto c : cases) EXPECT_EQ(fileNumber(c.v), c.out) << c.v;
}

TEST(PrintedNumber, HasBlanksAround) {
  // A number that is not negative has a blank where the minus sign would stand.
  EXPECT_EQ(printedNumber(20), " 20 ");
  EXPECT_EQ(printedNumber(-3), "-3 ");
}

// The results fit 40 - n / 2: 25 gives 27.5 and goes up to 28, while 19 gives 30.5 and goes down
// to 30.
TEST(CentredColumn, RoundsHalfToEven) {
  EXPECT_EQ(centredColumn(20), 30);
  EXPECT_EQ(centredColumn(25), 28);
  EXPECT_EQ(centredColumn(19), 30);
  EXPECT_EQ(centredColumn(24), 28);
}

// A program that took the whole locale from the environment: the numbers must still use the
// point and read it back, under every locale whose decimal separator is a comma.
class CommaLocale : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A null locale only asks for the current name. The string is copied because a later setlocale
    // call may overwrite it.
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, GetParam()) == nullptr) {
      GTEST_SKIP() << GetParam() << " is not installed (locale-gen or localedef makes it)";
    }
  }
  // This runs after a skipped test too, where it sets the locale that is still in force.
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

TEST_P(CommaLocale, NumbersKeepThePoint) {
  EXPECT_EQ(numberField(14.25, 5, 5), "   14.25000");
  EXPECT_EQ(fileNumber(static_cast<double>(14.235f)), "14.23499965667725");
  EXPECT_EQ(fileNumber(0.5), ".5");
  EXPECT_EQ(printedNumber(1.5), " 1.5 ");
  EXPECT_DOUBLE_EQ(readNumber("14.25"), 14.25);
  EXPECT_DOUBLE_EQ(readNumber("1.5e1"), 15);
  // The comma ends the number even where the locale uses it as the decimal separator.
  EXPECT_EQ(readNumber("14,25"), 14);
}

INSTANTIATE_TEST_SUITE_P(Locales, CommaLocale, ::testing::Values("de_DE.UTF-8", "fr_FR.UTF-8"));

}  // namespace
}  // namespace quillon
