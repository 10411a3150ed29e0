#pragma once
// The data mode of a radio that has one beside its voice modes (1A 06): set with the mode, as
// Hamlib's ICOM backend sets it, and read back, as its mode read does, because the front panel's
// DATA key changes it without any broadcast.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/context.hpp"

namespace quillon {

// How long a data mode set or read stands for the radio's own before it is read again: a change
// on the front panel shows within that, and a client polling every second costs a read every
// other poll at most.
inline constexpr int64_t kDataModeFreshNs = 2'000'000'000;

// On (1A 06 01 with the normal filter) or off (1A 06 00), after the mode was set.
void setDataMode(Context& ctx, bool on);
// The data mode as the radio has it now: read first when what the program knows is older than
// kDataModeFreshNs or a mode or VFO change came since; without an answer, what it knew.
bool currentDataMode(Context& ctx);
// What the program knows of the data mode goes stale: the mode or the VFO changed.
void forgetDataMode(RadioState& radio);
// The state in a data-mode reply from the radio at this address (FE FE E0 <radio> 1A 06 <data>
// [<filter>]), as a ReceivedText; none for any other frame.
std::optional<bool> decodeDataModeReport(std::string_view receivedText, uint8_t address);

}  // namespace quillon
