#pragma once
// The only way anything reaches the radio.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/context.hpp"

namespace quillon {

// Holds reception, frames the command for the current radio, traces it while monitoring, writes
// it, switches reception on and waits (PacingCount + 4) tick periods serving events.
void sendCommand(Context& ctx, uint8_t command, std::span<const uint8_t> data = {});
// The ticks of that pacing wait, and their time: what a frame has to come back or be answered in.
inline int pacingTicks(int pacingCount) {
  return pacingCount + 4;
}
int64_t pacingWaitNs(int pacingCount);
inline void sendCommand(Context& ctx, uint8_t command, std::initializer_list<uint8_t> data) {
  sendCommand(ctx, command, std::span<const uint8_t>(data.begin(), data.size()));
}

// Frames the command for the current radio, traces it to the monitor file while monitoring and
// writes it, waiting for nothing and serving nothing: the part of SendCommand that a step which
// serves no event (a whole-line prompt) may run. The radio's answer is taken when reception next
// runs, and the next SendCommand waits for its turn behind it.
void writeCommand(Context& ctx, uint8_t command, std::span<const uint8_t> data);

}  // namespace quillon
