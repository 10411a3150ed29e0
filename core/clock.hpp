#pragma once
// The program's UTC clock (system UTC plus the operator's offset), its display and its setting.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/context.hpp"

namespace quillon {

// Seconds since 1970 on the program's clock.
int64_t programTime(Context& ctx);
// "MM-DD-YYYY" and "HH:MM:SS" of the program's clock.
std::string dateText(Context& ctx);
std::string timeText(Context& ctx);
// The time text in place: the reception time is looked at for every byte heard while
// monitoring is on.
using TimeChars = std::array<char, 8>;
TimeChars timeChars(Context& ctx);
// Date, two blanks and time, as the clock shows them (20 characters).
std::string clockText(Context& ctx);
// The title, five blanks and the clock text: row 1 of the program's menu screens.
std::string titleLine(Context& ctx);

// Timer handler and part of every main-screen drawing: date and time at row 1 after the title.
void showClock(Context& ctx);
// The time and date prompts on row 23. A refused answer is error 5 at the given location.
void setClock(Context& ctx, Location timeLoc = Location::kSetTime,
              Location dateLoc = Location::kSetDate);

// Pure parts, for tests: seconds of the day for an accepted time answer, days since 1970 for
// an accepted date answer; nullopt when refused.
std::optional<int> parseTimeAnswer(const std::string& answer);
std::optional<int64_t> parseDateAnswer(const std::string& answer);

}  // namespace quillon
