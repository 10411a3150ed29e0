#pragma once
// A radio that answers nothing: switched off, at another address, at another line speed, or
// with CI-V off in its menu. Every frame sent asks for a reply (an acknowledgement or a value),
// so when none of those sent over the last few seconds brought any frame from the radio, the
// main screen says so on a row nothing else uses, and the radio's next frame takes it away.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.hpp"

namespace quillon {

inline constexpr int kSilenceRow = 16;
// How long a frame sent may stay unanswered. A reply comes within a tenth of a second at
// 1200 baud; the rest is room for a slow network link to the port.
inline constexpr int64_t kSilenceNs = 3'000'000'000;

// The text for the radio at this address on this COM port.
std::string silenceText(uint8_t address, int comPort);

// sendCommand: a frame has gone out to the radio.
void noteFrameSent(Context& ctx);
// processFrame: a frame has arrived; one from the radio ends the silence.
void noteFrameReceived(Context& ctx, std::string_view receivedText);
// After each command's wait and on each timer event: shows the text once a frame has gone
// unanswered for kSilenceNs, unless the operator has stopped reception.
void checkSilence(Context& ctx);
// The operator stopped or resumed reception: what was waiting is not held against the radio.
void forgetSilence(Context& ctx);
// Part of drawing the main screen: the text again while the radio is silent.
void drawSilence(Context& ctx);

}  // namespace quillon
