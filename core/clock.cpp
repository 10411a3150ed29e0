/*
 * Program time is the platform's UTC plus one stored offset, and every date and time text is
 * worked out from that sum. Setting the clock changes only the offset: a typed answer is split,
 * each part made whole and range-checked, and the offset chosen so that the sum shows the typed
 * time or date. Dates travel as day counts since 1970, converted to and from calendar dates by a
 * pair of inverse functions.
 */
#include "core/clock.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/events.hpp"
#include "core/format.hpp"
#include "core/prompt_row.hpp"

namespace quillon {

namespace {

constexpr int64_t kSecondsPerDay = 86'400;
// The dates the program's clock takes, as the PC clock did.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2099;

constexpr int kPromptRow = 23;

// Rounds towards minus infinity where plain division rounds towards zero, so a moment before 1970
// falls in the day it belongs to: -1 second is in day -1, not day 0.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146,097 days; 719,468 moves day 0 from 0000-03-01 to 1970-01-01.
  // 2000-03-01 has era 5 and doe 0, giving 730,485 - 719,468 = 11,017.
  return era * 146'097 + doe - 719'468;
}

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// The inverse of daysFromCivil, by the same March-based eras: 11,017 gives era 5, doe 0, and so
// 2000-03-01.
CivilDate civilFromDays(int64_t z) {
  z += 719'468;
  const int64_t era = floorDiv(z, 146'097);
  const int64_t doe = z - era * 146'097;
  // The leap days passed so far are taken out first, so that dividing by 365 gives the year within
  // the era, 0 to 399, even on a leap day.
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool isLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table; parseDateAnswer checks the month before calling.
int daysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One part of a time or date answer: digits with an optional point and fraction, blanks around
// it allowed. Made whole like every typed number (half to even); nullopt when it is not a number.
std::optional<double> wholePart(std::string_view part) {
  part = trimBlanks(part);
  bool digits = false, point = false;
  for (char c : part) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // An empty part or a lone point is refused here, and a sign or an exponent in the loop above, so
  // a result is zero or more.
  if (!digits) return std::nullopt;
  return roundHalfEven(readNumber(part));
}

// Empty parts are kept: "12:" gives "12" and "", and an empty text gives one empty part. The pass
// at i == s.size() closes the last part.
std::vector<std::string_view> splitAt(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string askOnPromptRow(Context& ctx, const std::string& current, const char* prompt) {
  ctx.screen.locate(kPromptRow, 1);
  ctx.screen.print(current + "  " + prompt + "? ");
  return ctx.waits.readAnswer();
}

}  // namespace

int64_t programTime(Context& ctx) {
  return ctx.platform.wall.utcSeconds() + ctx.clock.offsetSeconds;
}

std::string dateText(Context& ctx) {
  const CivilDate d = civilFromDays(floorDiv(programTime(ctx), kSecondsPerDay));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04lld", d.month, d.day,
                static_cast<long long>(d.year));
  return buf;
}

TimeChars timeChars(Context& ctx) {
  const int64_t t = programTime(ctx);
  // Flooring keeps this within 0 to 86,399 even for a negative time, so the hour stays below 24
  // and each index falls inside the table. 45,296 gives 12, 34 and 56.
  const int s = static_cast<int>(t - floorDiv(t, kSecondsPerDay) * kSecondsPerDay);
  // Two digits each for the hour, minute and second of the day, taken whole from a table.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "4041424344454647484950515253545556575859";
  TimeChars text = {'0', '0', ':', '0', '0', ':', '0', '0'};
  const int parts[] = {s / 3600, s / 60 % 60, s % 60};
  for (size_t i = 0; i < 3; ++i) {
    text[i * 3] = kPairs[parts[i] * 2];
    text[i * 3 + 1] = kPairs[parts[i] * 2 + 1];
  }
  return text;
}

std::string timeText(Context& ctx) {
  const TimeChars text = timeChars(ctx);
  return std::string(text.data(), text.size());
}

std::string clockText(Context& ctx) {
  return dateText(ctx) + "  " + timeText(ctx);
}

std::string titleLine(Context& ctx) {
  return std::string(kTitle) + "     " + clockText(ctx);
}

void showClock(Context& ctx) {
  EventModel& events = ctx.events();
  holdReception(events);
  // The column after the title and the five blanks titleLine puts there, so the clock overwrites
  // its own text in place.
  ctx.screen.locate(1, static_cast<int>(std::strlen(kTitle)) + 6);
  ctx.screen.print(clockText(ctx));
  // Reception goes on whatever held it before, as after every command.
  resumeReception(events);
}

// Parts left out count as zero: "12:30" gives 45,000 and "7" gives 25,200.
std::optional<int> parseTimeAnswer(const std::string& answer) {
  const auto parts = splitAt(answer, ":");
  if (parts.size() > 3) return std::nullopt;
  static constexpr double kLimits[] = {23, 59, 59};
  static constexpr int kUnits[] = {3600, 60, 1};
  int seconds = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto v = wholePart(parts[i]);
    // Tested after rounding, so "59.5" minutes becomes 60 and is refused. The test also comes
    // before the cast to int, which a huge value would not fit.
    if (!v || *v > kLimits[i]) return std::nullopt;
    seconds += static_cast<int>(*v) * kUnits[i];
  }
  return seconds;
}

std::optional<int64_t> parseDateAnswer(const std::string& answer) {
  const auto parts = splitAt(answer, "-/");
  if (parts.size() != 3) return std::nullopt;
  const auto month = wholePart(parts[0]);
  const auto day = wholePart(parts[1]);
  auto year = wholePart(parts[2]);
  if (!month || !day || !year) return std::nullopt;
  // Two digits name a year of the clock's range: 80 to 99 this side of 2000, 00 to 79 the
  // other. Larger years below 256 count from 1900 as they always did; the rest stand as typed.
  if (*year < 80) {
    *year += 2000;
  } else if (*year < 256) {
    *year += 1900;
  }
  // Years typed as 100 to 199 have become 2000 to 2099 and pass; 200 to 255 land beyond the last
  // year and are refused.
  if (*year < kFirstYear || *year > kLastYear || *month < 1 || *month > 12) return std::nullopt;
  const int64_t y = static_cast<int64_t>(*year);
  const int m = static_cast<int>(*month);
  if (*day < 1 || *day > daysInMonth(y, m)) return std::nullopt;
  return daysFromCivil(y, m, static_cast<int>(*day));
}

// An empty answer leaves its part of the clock as it is. The time is stored before the date is
// asked for, so a refused date leaves the new time standing.
void setClock(Context& ctx, Location timeLoc, Location dateLoc) {
  ctx.waits.beep();
  ctx.screen.color(kYellow, kBlue);
  blankPromptRow(ctx.screen, kPromptRow);

  const std::string time = askOnPromptRow(ctx, timeText(ctx), "Time HH:MM:SS (UTC): ");
  if (!time.empty()) {
    const auto seconds = parseTimeAnswer(time);
    if (!seconds) throw Failure{err::kInvalidArgument, timeLoc};
    // Only the offset moves: the day stays, the time of day becomes the typed one.
    const int64_t utc = ctx.platform.wall.utcSeconds();
    // UTC is read after the answer, so the time spent typing does not delay the clock. With utc
    // 100,000, offset 0 and "1" typed, the day is 1 and the offset becomes 86,400 + 3,600 -
    // 100,000 = -10,000.
    const int64_t day = floorDiv(utc + ctx.clock.offsetSeconds, kSecondsPerDay);
    ctx.clock.offsetSeconds = day * kSecondsPerDay + *seconds - utc;
  }
  blankPromptRow(ctx.screen, kPromptRow);

  const std::string date = askOnPromptRow(ctx, dateText(ctx), "Date MM/DD/YY: ");
  blankPromptRow(ctx.screen, kPromptRow);
  if (!date.empty()) {
    const auto days = parseDateAnswer(date);
    if (!days) throw Failure{err::kInvalidArgument, dateLoc};
    const int64_t utc = ctx.platform.wall.utcSeconds();
    const int64_t now = utc + ctx.clock.offsetSeconds;
    // The seconds since the program's own midnight carry over, so a new date leaves the time of
    // day running on.
    const int64_t timeOfDay = now - floorDiv(now, kSecondsPerDay) * kSecondsPerDay;
    ctx.clock.offsetSeconds = *days * kSecondsPerDay + timeOfDay - utc;
  }
  blankPromptRow(ctx.screen, kPromptRow);
}

}  // namespace quillon
