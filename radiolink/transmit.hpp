#pragma once
// The transmitter of a radio that keys on a CI-V command (PTT, 1C 00): keying, unkeying, reading
// what the radio reports. Only sharing programs key it; whatever ends the run unkeys it first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"

namespace quillon {

// Keys (who names the keyer, for the main screen) or unkeys the transmitter through SendCommand,
// and keeps that in the radio state. An unkey counts only once the bus carried it back intact or
// the radio acknowledged it; one lost is sent once more, and false says it was lost again: the
// transmitter is still counted as keyed, and its unkey still due.
bool keyTransmitter(Context& ctx, bool on, const std::string& who);
// Before a step that serves nothing for as long as it takes (the command shell, the printer
// command): a transmitter a sharing program keyed could be unkeyed by none of its ways until the
// step ends, so it goes off now.
void unkeyBeforeLongStep(Context& ctx);
// Unkeys a keyed transmitter with writeCommand, waiting for nothing: for the steps that serve no
// event (a whole-line prompt), in which an unkey that falls due cannot wait for the step to end.
// Called again while the step lasts, it counts the transmitter off once the port holds the
// unkey's echo or acknowledgement, and writes it again when neither came in the pacing wait.
void unkeyTransmitterAtOnce(Context& ctx);
// Unkeys a keyed transmitter with its frame alone, as a failure report begins: the report waits
// for an operator who may be away. What failed may be the monitor file or the port itself, so
// no second failure comes out of here to take the report's place; a frame that could not be
// written, or was lost, leaves the unkey due, for unkeyTransmitterAtOnce while the report stands
// and for the port's closing.
void unkeyBeforeReport(Context& ctx);
// Reception heard the frame last sent back intact, or the radio acknowledged it: when that was
// an unkey, the transmitter is off.
void unkeyConfirmed(Context& ctx);
// Asks the radio for its transmitter's state; the answer lands in the radio state's pttReport
// during the pacing wait.
void readTransmitter(Context& ctx);
// The state in a PTT report from the radio at this address (FE FE E0 <radio> 1C 00 <state>), as
// a ReceivedText; none for any other frame.
std::optional<bool> decodePttReport(std::string_view receivedText, uint8_t address);
// The whole unkey frame for this address, for the last write before the port closes.
std::vector<uint8_t> unkeyFrame(uint8_t address);
// Whether bytes heard from the bus hold that frame intact (its echo) or the radio's
// acknowledgement: either says the radio took it.
bool confirmsUnkey(std::span<const uint8_t> heard, uint8_t address);

}  // namespace quillon
