#pragma once
// Listen before talk: the bus is one wire for the radio and us, and a frame started while the
// radio's bytes are on it garbles both. A frame of ours waits until no byte has been heard for a
// few byte times and no reply the last frame asked for can still be arriving.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/context.hpp"

namespace quillon {

// Silence on the line, in byte times, after which the bytes heard last have ended their frame.
inline constexpr int kQuietByteTimes = 3;
// How long a radio may take to begin its answer once it has heard the request; the IC-735 was
// seen at about 56 ms. A reply that comes ends the wait for it at once.
inline constexpr int64_t kRadioTurnaroundNs = 150'000'000;

// The bytes of the radio's answer to this command: its data reply for a read, else an
// acknowledgement (for commands the table does not know, the longest answer a radio gives).
size_t replyBytes(uint8_t command, uint8_t address);

// A frame of frameBytes for this command has just been written: its reply may come until its
// bytes and the reply's have been on the line and the radio has turned round.
void expectReply(Context& ctx, uint8_t command, size_t frameBytes);
// Reception: bytes were heard now; a frame from the radio to us ends the wait for its reply.
void noteBytesHeard(Context& ctx);
// The same for bytes taken at nowNs, a time already read for them.
void noteBytesHeard(Context& ctx, int64_t nowNs);
void noteFrameHeard(Context& ctx, std::string_view receivedText);

// The reply the last frame asked for has not come and can still be arriving now.
bool replyDue(const Context& ctx, int64_t now);

// Waits, serving events, until a frame may start: the line quiet and no reply still due.
void waitForTurn(Context& ctx);
// Waits, serving events, until the reply the last frame asked for has come or can no longer come.
void waitForReply(Context& ctx);

}  // namespace quillon
