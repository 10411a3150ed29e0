/*
 * Checks the program's own clock, which is the computer's time plus an offset in seconds. Table
 * tests cover the two answer parsers, where an empty optional means a refused answer. The fixture
 * tests queue keystrokes and call setClock, which asks for the time and then the date, turns
 * accepted answers into a new offset and throws a Failure for a refused one. The last tests check
 * how the clock is drawn and what drawing it does to serial reception.
 */
#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

constexpr int64_t kDay = 86'400;
// Days since 1970 of a few dates.
constexpr int64_t k19991231 = 10'956;
constexpr int64_t k19800101 = 3'652;
constexpr int64_t k20991231 = 47'481;
constexpr int64_t k20000229 = 11'016;
constexpr int64_t k20000101 = 10'957;
constexpr int64_t k20070304 = 13'576;
constexpr int64_t k20260101 = 20'454;
constexpr int64_t k20261225 = 20'812;
constexpr int64_t k20790101 = 39'812;
constexpr int64_t k20990101 = 47'117;

// Minutes and seconds that are left off count as zero, but an empty field beside a colon is
// refused. Rounding comes before the range check, so "7.5" is 8 hours and not 07:30, and "23.5"
// fails as 24.
TEST(ClockParse, TimeAnswers) {
  struct Case {
    const char* answer;
    std::optional<int> seconds;
  } cases[] = {
      {"7", 7 * 3600},
      {"07:30", 7 * 3600 + 30 * 60},
      {"23:59:59", 86'399},
      {"0:0:0", 0},
      {" 12 : 05 ", 12 * 3600 + 5 * 60},
      {"12:30:15.4", 12 * 3600 + 30 * 60 + 15},  // a fraction is made whole, half to even
      {"12:30:15.5", 12 * 3600 + 30 * 60 + 16},
      {"7.5", 8 * 3600},
      {"24", std::nullopt},
      {"25", std::nullopt},
      {"23.5", std::nullopt},  // rounds to 24
      {"12:60", std::nullopt},
      {"12:00:60", std::nullopt},
      {"12:00:00:00", std::nullopt},
      {"12:", std::nullopt},
      {":30", std::nullopt},
      {"-1", std::nullopt},
      {"ab", std::nullopt},
      {"7pm", std::nullopt},
      {" ", std::nullopt},
      {"1.2.3", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseTimeAnswer(c.answer), c.seconds) << '"' << c.answer << '"';
  }
}

// The year is completed first and checked against the range afterwards: 80 becomes 1980 and
// passes, 199 becomes 2099 and passes, 255 becomes 2155 and fails. The day is checked against its
// month, with 2000 as a leap year.
TEST(ClockParse, DateAnswers) {
  struct Case {
    const char* answer;
    std::optional<int64_t> days;
  } cases[] = {
      {"12/31/1999", k19991231},   {"12/31/99", k19991231},
      {"12-31-99", k19991231},     {"12-31/99", k19991231},
      {"1/1/80", k19800101},       {"12/31/2099", k20991231},
      {"2/29/2000", k20000229},    {"2/29/1999", std::nullopt},
      {"2/30/2000", std::nullopt}, {"4/31/1999", std::nullopt},
      {"13/1/99", std::nullopt},   {"0/1/99", std::nullopt},
      {"1/0/99", std::nullopt},    {"1/32/99", std::nullopt},
      {"1/1/79", k20790101},  // two digits below 80 are this century
      {"12/25/26", k20261225},     {"3/4/7", k20070304},
      {"1/1/0", k20000101},        {"1/1/00", k20000101},
      {"1/1/2026", k20260101},     // four digits stand as typed
      {"1/1/1979", std::nullopt},  // before the clock's range
      {"1/1/2100", std::nullopt},  // after it
      {"1/1/255", std::nullopt},   // 2155
      {"1/1/256", std::nullopt},   // taken as the year 256
      {"1/1/199", k20990101},      // three digits count from 1900 as before
      {"12/31", std::nullopt},     {"12/31/99/1", std::nullopt},
      {"12.31.99", std::nullopt},  {"dec/31/99", std::nullopt},
      {"//", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDateAnswer(c.answer), c.days) << '"' << c.answer << '"';
  }
}

class ClockTest : public ::testing::Test {
 protected:
  Rig rig;
  // Declared after rig, because members are initialised in order of declaration and this one
  // refers into it.
  Context& ctx = rig.ctx;
};

TEST_F(ClockTest, TextsFollowTheOffset) {
  // The rig's wall clock starts at 2025-12-22 00:00:00 UTC.
  EXPECT_EQ(dateText(ctx), "12-22-2025");
  EXPECT_EQ(timeText(ctx), "00:00:00");
  ctx.clock.offsetSeconds = -1;
  EXPECT_EQ(dateText(ctx), "12-21-2025");
  EXPECT_EQ(timeText(ctx), "23:59:59");
  EXPECT_EQ(programTime(ctx), rig.wall.utc - 1);
}

TEST_F(ClockTest, TimeAnswerChangesOnlyTheTimeOfDay) {
  rig.wall.utc += 15 * 3600;  // 15:00:00
  // The first return ends the time answer; the second is an empty date answer, which keeps the
  // date.
  rig.keys.type("7\r\r");
  setClock(ctx);
  EXPECT_EQ(timeText(ctx), "07:00:00");
  EXPECT_EQ(dateText(ctx), "12-22-2025");
  // Back 8 hours from 15:00, not on 16 hours, which would also read 07:00 but on the 23rd.
  EXPECT_EQ(ctx.clock.offsetSeconds, -8 * 3600);
  EXPECT_EQ(rig.wall.utc, 1'766'361'600 + 15 * 3600);  // the computer's clock is untouched
}

TEST_F(ClockTest, DateAnswerChangesOnlyTheDate) {
  rig.wall.utc += 13 * 3600 + 14 * 60 + 15;
  rig.keys.type("\r12/31/99\r");
  setClock(ctx);
  EXPECT_EQ(dateText(ctx), "12-31-1999");
  EXPECT_EQ(timeText(ctx), "13:14:15");
  // 20,444 is the day number of 2025-12-22. The difference is -9,488 whole days, so the time of
  // day does not move.
  EXPECT_EQ(ctx.clock.offsetSeconds, (k19991231 - 20'444) * kDay);
}

TEST_F(ClockTest, BothAnswersTogether) {
  rig.keys.type("23:59:30\r03/15/1989\r");
  setClock(ctx);
  EXPECT_EQ(dateText(ctx), "03-15-1989");
  EXPECT_EQ(timeText(ctx), "23:59:30");
  // The fake wall clock follows this one, so 31 s after 23:59:30 carry past midnight into the next
  // day.
  rig.mono.now += 31'000'000'000;  // the clock runs on from the set time
  EXPECT_EQ(dateText(ctx), "03-16-1989");
  EXPECT_EQ(timeText(ctx), "00:00:01");
}

TEST_F(ClockTest, EmptyAnswersLeaveTheClockAndABlankPromptRow) {
  // Not zero, so that keeping the offset can be told from resetting it.
  ctx.clock.offsetSeconds = 1234;
  rig.keys.type("\r\r");
  setClock(ctx);
  EXPECT_EQ(ctx.clock.offsetSeconds, 1234);
  EXPECT_EQ(rig.screen.text(23, 1, 80), std::string(80, ' '));
  EXPECT_EQ(rig.display.beeps, 1);
  EXPECT_EQ(rig.screen.fg(), kYellow);
  EXPECT_EQ(rig.screen.bg(), kBlue);
  EXPECT_EQ(rig.screen.at(23, 1).bg, kBlue);
}

TEST_F(ClockTest, PromptsOnRow23) {
  rig.wall.utc += 3661;
  std::string timePrompt, datePrompt;
  // Each prompt is read off the screen while its answer is awaited.
  rig.wait.after(1, [&] {
    timePrompt = rig.screen.text(23, 1, 80);
    rig.keys.type("\r");
  });
  rig.wait.after(2, [&] {
    datePrompt = rig.screen.text(23, 1, 80);
    rig.keys.type("\r");
  });
  setClock(ctx);
  const std::string t = "01:01:01  Time HH:MM:SS (UTC): ? ";
  const std::string d = "12-22-2025  Date MM/DD/YY: ? ";
  EXPECT_EQ(timePrompt, t + std::string(80 - t.size(), ' '));
  // The time prompt is 33 characters long and the date prompt 29, so the padding also proves that
  // no tail of the longer one is left on the row.
  EXPECT_EQ(datePrompt, d + std::string(80 - d.size(), ' '));
}

TEST_F(ClockTest, RefusedAnswersAreError5AtTheirStep) {
  struct Case {
    const char* keys;
    Location expected;
  } cases[] = {
      {"25\r", Location::kSetTime},
      {"\r13/1/99\r", Location::kSetDate},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case, since a failure leaves setClock partway through its prompts.
    Rig r;
    r.keys.type(c.keys);
    try {
      setClock(r.ctx, Location::kSetTime, Location::kSetDate);
      ADD_FAILURE() << "accepted " << c.keys;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, 5);
      EXPECT_EQ(f.location, c.expected);
      EXPECT_EQ(r.ctx.clock.offsetSeconds, 0);
    }
  }
  // Start-up passes its own locations.
  Rig r;
  r.keys.type("x\r");
  try {
    setClock(r.ctx, Location::kSetClockAtStart, Location::kSetClockAtStart);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.location, Location::kSetClockAtStart);
  }
}

TEST_F(ClockTest, ShowClockAfterTheTitle) {
  rig.wall.utc += 9 * 3600 + 8 * 60 + 7;
  ctx.screen.color(kRed, kBlue);
  ctx.events().set(kSerialSource, SourceState::kHeld);
  showClock(ctx);
  // The title has 14 characters, so the clock text fills columns 20 to 39. The columns before it
  // stay blank here, because showClock does not draw the title itself.
  const int col = static_cast<int>(std::strlen(kTitle)) + 6;
  ASSERT_EQ(col, 20);
  EXPECT_EQ(rig.screen.text(1, col, 20), "12-22-2025  09:08:07");
  EXPECT_EQ(rig.screen.text(1, 1, col - 1), std::string(col - 1, ' '));
  EXPECT_EQ(rig.screen.at(1, col + 20).ch, ' ');
  for (int c = col; c < col + 20; ++c) {
    EXPECT_EQ(rig.screen.at(1, c).fg, kRed);
    EXPECT_EQ(rig.screen.at(1, c).bg, kBlue);
  }
  EXPECT_EQ(rig.screen.col(), col + 20);
  // Reception is switched on whatever held it.
  EXPECT_EQ(ctx.events().state(kSerialSource), SourceState::kOn);
}

TEST_F(ClockTest, ShowClockHoldsReceptionWhileItWrites) {
  int served = 0;
  ctx.events().bind(kSerialSource, [&] { ++served; });
  ctx.events().set(kSerialSource, SourceState::kOn);
  ctx.events().occur(kSerialSource);
  showClock(ctx);  // serves nothing by itself
  EXPECT_EQ(served, 0);
  // The event that occurred beforehand is neither served nor lost.
  EXPECT_TRUE(ctx.events().pending(kSerialSource));
}

}  // namespace
}  // namespace quillon
