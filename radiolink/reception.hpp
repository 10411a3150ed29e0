#pragma once
// Reception: bytes from the port into ReceivedTexts, and what each recognised frame changes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.hpp"

namespace quillon {

// A stream without end bytes must not grow memory: the received text keeps at most this many
// characters (the newest; older ones are dropped from its end).
inline constexpr size_t kReceivedTextLimit = 512;

// Handler of the serial-data event.
void onSerialData(Context& ctx);
// Between two waits: takes what the port holds when it only adds to the frame arriving, as the
// handler would, and says so; takes nothing when anything in it needs the handler (a frame's end
// byte, a jam byte) or a frame is awaited byte by byte (our own echo, a reply still due at
// nowNs, the time the wake-up was taken at).
bool takeQuietBytes(Context& ctx, int64_t nowNs);
// Reception wired to the serial-data event and to the waits' quiet path, as it runs once the
// port is open.
void listenForFrames(Context& ctx);
// Acts on one complete ReceivedText. collectedSinceJam: the characters of it that came after a
// jam byte, when one came since the frame before.
void processFrame(Context& ctx, std::string_view receivedText,
                  std::optional<size_t> collectedSinceJam = std::nullopt);

}  // namespace quillon
