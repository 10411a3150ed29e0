#pragma once
// Reception: bytes from the port into ReceivedTexts, and what each recognised frame changes.

#include <string>

#include "core/context.hpp"

namespace quillon {

// A stream without end bytes must not grow memory: the received text keeps at most this many
// characters (the newest; older ones are dropped from its end).
inline constexpr size_t kReceivedTextLimit = 512;

// Handler of the serial-data event.
void onSerialData(Context& ctx);
// Acts on one complete ReceivedText.
void processFrame(Context& ctx, const std::string& receivedText);

}  // namespace quillon
