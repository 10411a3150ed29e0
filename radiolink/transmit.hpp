#pragma once
// The transmitter of a radio that keys on a CI-V command (PTT, 1C 00): keying, unkeying, reading
// what the radio reports. Only sharing programs key it; whatever ends the run unkeys it first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"

namespace quillon {

// Keys (who names the keyer, for the main screen) or unkeys the transmitter through SendCommand,
// and keeps that in the radio state.
void keyTransmitter(Context& ctx, bool on, const std::string& who);
// Before a step that serves nothing for as long as it takes (the command shell, the printer
// command): a transmitter a sharing program keyed could be unkeyed by none of its ways until the
// step ends, so it goes off now.
void unkeyBeforeLongStep(Context& ctx);
// Unkeys a keyed transmitter with writeCommand, waiting for nothing: for the steps that serve no
// event (a whole-line prompt), in which an unkey that falls due cannot wait for the step to end.
void unkeyTransmitterAtOnce(Context& ctx);
// Unkeys a keyed transmitter with its frame alone, as a failure report begins: the report waits
// for an operator who may be away. What failed may be the monitor file or the port itself, so
// no second failure comes out of here to take the report's place; a frame that could not be
// written leaves the unkey to the port's closing.
void unkeyBeforeReport(Context& ctx);
// Asks the radio for its transmitter's state; the answer lands in the radio state's pttReport
// during the pacing wait.
void readTransmitter(Context& ctx);
// The state in a PTT report from the radio at this address (FE FE E0 <radio> 1C 00 <state>), as
// a ReceivedText; none for any other frame.
std::optional<bool> decodePttReport(std::string_view receivedText, uint8_t address);
// The whole unkey frame for this address, for the last write before the port closes.
std::vector<uint8_t> unkeyFrame(uint8_t address);

}  // namespace quillon
