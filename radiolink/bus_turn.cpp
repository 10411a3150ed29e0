#include "radiolink/bus_turn.hpp"

#include <algorithm>

#include "platform/serial/line_speed.hpp"
#include "radiolink/frames.hpp"

namespace quillon {

namespace {

// FE FE, two addresses, the command and FD around the data.
constexpr size_t kFrameBytesWithoutData = 6;

int64_t byteNs(const Context& ctx) {
  return byteTimeNs(ctx.session.lineSpeed);
}

// The first moment from which the line counts as quiet.
int64_t quietFrom(const Context& ctx) {
  return ctx.radio.lastByteHeardNs ? *ctx.radio.lastByteHeardNs + kQuietByteTimes * byteNs(ctx)
                                   : INT64_MIN;
}

}  // namespace

bool replyDue(const Context& ctx, int64_t now) {
  return ctx.radio.replyAwaited && now < ctx.radio.replyDueByNs;
}

size_t replyBytes(uint8_t command, uint8_t address) {
  const size_t field = static_cast<size_t>(civ::frequencyDigits(address) / 2);
  switch (command) {
    case civ::kCmdReadBandEdges:
      return kFrameBytesWithoutData + 2 * field + 1;  // both edges and their separator
    case civ::kCmdReadFrequency:
      return kFrameBytesWithoutData + field;
    case civ::kCmdReadMode:
      return kFrameBytesWithoutData + 2;  // the mode and its filter
    case civ::kCmdReadOffset:
      return kFrameBytesWithoutData + 3;
    case civ::kCmdSetFrequency:
    case civ::kCmdSetMode:
    case civ::kCmdSelectVfo:
    case civ::kCmdSelectMemory:
    case civ::kCmdMemoryWrite:
    case civ::kCmdMemoryToVfo:
    case civ::kCmdMemoryClear:
    case civ::kCmdWriteOffset:
    case civ::kCmdScan:
      return kFrameBytesWithoutData;  // FB or FA
    default:
      // The reads of today's radios: a sub-command, a selector and a frequency at most.
      return kFrameBytesWithoutData + 2 + field;
  }
}

void expectReply(Context& ctx, uint8_t command, size_t frameBytes) {
  const size_t bytes = frameBytes + replyBytes(command, ctx.radio.address);
  ctx.radio.replyAwaited = true;
  ctx.radio.replyDueByNs =
      ctx.platform.mono.nowNs() + static_cast<int64_t>(bytes) * byteNs(ctx) + kRadioTurnaroundNs;
}

void noteBytesHeard(Context& ctx) {
  noteBytesHeard(ctx, ctx.platform.mono.nowNs());
}

void noteBytesHeard(Context& ctx, int64_t nowNs) {
  ctx.radio.lastByteHeardNs = nowNs;
}

void noteFrameHeard(Context& ctx, std::string_view receivedText) {
  // The radio to the controller: its address, E0 and the preamble end every such text (noise
  // before the preamble aside).
  const auto text =
      civ::hexText<4>({ctx.radio.address, civ::kController, civ::kPreamble, civ::kPreamble});
  if (receivedText.find(std::string_view(text.data(), text.size())) != std::string_view::npos) {
    ctx.radio.replyAwaited = false;
  }
}

void waitForTurn(Context& ctx) {
  for (;;) {
    const int64_t now = ctx.platform.mono.nowNs();
    int64_t until = quietFrom(ctx);
    if (replyDue(ctx, now)) until = std::max(until, ctx.radio.replyDueByNs);
    if (until <= now) return;
    // A reply that comes, or a byte that comes, changes the time to wait for: look again.
    const std::optional<int64_t> heard = ctx.radio.lastByteHeardNs;
    const bool awaited = ctx.radio.replyAwaited;
    ctx.waits.waitUntil(until, [&] {
      return ctx.radio.lastByteHeardNs != heard || ctx.radio.replyAwaited != awaited;
    });
  }
}

void waitForReply(Context& ctx) {
  if (!replyDue(ctx, ctx.platform.mono.nowNs())) return;
  ctx.waits.waitUntil(ctx.radio.replyDueByNs, [&] { return !ctx.radio.replyAwaited; });
}

}  // namespace quillon
