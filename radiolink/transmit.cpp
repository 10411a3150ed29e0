#include "radiolink/transmit.hpp"

#include <algorithm>

#include "platform/errors.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/send_command.hpp"
#include "radiolink/trace.hpp"

namespace quillon {

namespace {
using civ::kCmdPtt;
using civ::kSubPtt;
constexpr uint8_t kPttOff = 0x00;
constexpr uint8_t kPttOn = 0x01;
// As with any set a client asks for: a frame the bus lost is sent once more.
constexpr int kUnkeyTries = 2;

void countUnkeyed(RadioState& r) {
  r.transmitting = false;
  r.transmitter.clear();
  r.unkeyWrittenNs.reset();
}

bool portGone(Context& ctx) {
  return ctx.session.portClosedForGood || !ctx.platform.serial.isOpen();
}
}  // namespace

bool keyTransmitter(Context& ctx, bool on, const std::string& who) {
  RadioState& r = ctx.radio;
  if (on) {
    // Counted as keyed before the frame goes out, so that a failure while it is sent still ends
    // with an unkey.
    if (!r.transmitting) r.transmittingSinceNs = ctx.platform.mono.nowNs();
    r.transmitting = true;
    r.transmitter = who;
    // An earlier unkey's echo, still to be taken, must not count this keying as undone.
    r.unkeyWrittenNs.reset();
    sendCommand(ctx, kCmdPtt, {kSubPtt, kPttOn});
    return true;
  }
  // A written unkey is no unkey: only its echo or the radio's acknowledgement, taken in the
  // pacing wait, counts the transmitter off (unkeyConfirmed).
  for (int attempt = 0; attempt < kUnkeyTries && !ctx.session.portClosedForGood; ++attempt) {
    r.unkeyWrittenNs = ctx.platform.mono.nowNs();
    sendCommand(ctx, kCmdPtt, {kSubPtt, kPttOff});
    if (!r.echoAwaited) {
      countUnkeyed(r);
      return true;
    }
  }
  return !r.transmitting;
}

void unkeyBeforeLongStep(Context& ctx) {
  if (!ctx.radio.transmitting) return;
  // No client may key it again in the unkey's own pacing wait, just before the step.
  const SourceHold sharingWaits(ctx.events(), kSharingSource);
  keyTransmitter(ctx, false, {});
}

void unkeyTransmitterAtOnce(Context& ctx) {
  RadioState& r = ctx.radio;
  if (!r.transmitting || portGone(ctx)) return;
  // Nothing is taken from the port meanwhile, so an unkey written earlier in the same step is
  // confirmed by what waits there.
  if (r.unkeyWrittenNs && confirmsUnkey(ctx.platform.serial.peek(), r.address)) {
    countUnkeyed(r);
    return;
  }
  const int64_t now = ctx.platform.mono.nowNs();
  // A written unkey has the pacing wait to come back or be acknowledged before it goes again.
  if (r.unkeyWrittenNs && now - *r.unkeyWrittenNs < pacingWaitNs(ctx.session.pacingCount)) return;
  if (ctx.session.reportStanding) {
    // What failed may be the monitor file: the report is not to be replaced by a second one.
    unkeyBeforeReport(ctx);
    return;
  }
  const uint8_t off[] = {kSubPtt, kPttOff};
  writeCommand(ctx, kCmdPtt, off);
  r.unkeyWrittenNs = now;
}

void unkeyBeforeReport(Context& ctx) {
  RadioState& r = ctx.radio;
  if (!r.transmitting || portGone(ctx)) return;
  const std::vector<uint8_t> frame = unkeyFrame(r.address);
  try {
    if (ctx.session.monitorOn) traceCommand(ctx, kCmdPtt, frame);
  } catch (const Failure&) {
    // The trace is lost; the radio must not wait for it.
  }
  try {
    ctx.platform.serial.write(frame, Location::kSendWrite);
  } catch (const Failure&) {
    return;
  }
  // Still keyed until the frame is heard back or acknowledged: reception takes that as for any
  // frame sent, and the port's closing writes it again if it never comes.
  ctx.lastFrame = frame;
  r.echoAwaited = true;
  r.unkeyWrittenNs = ctx.platform.mono.nowNs();
}

void unkeyConfirmed(Context& ctx) {
  RadioState& r = ctx.radio;
  if (r.unkeyWrittenNs && ctx.lastFrame == unkeyFrame(r.address)) countUnkeyed(r);
}

void readTransmitter(Context& ctx) {
  sendCommand(ctx, kCmdPtt, {kSubPtt});
}

std::optional<bool> decodePttReport(std::string_view t, uint8_t address) {
  const std::optional<std::string_view> state =
      civ::subCommandReplyData(t, address, kCmdPtt, kSubPtt);
  if (state == "00") return false;
  if (state == "01") return true;
  return std::nullopt;
}

std::vector<uint8_t> unkeyFrame(uint8_t address) {
  return {civ::kPreamble, civ::kPreamble, address, civ::kController,
          kCmdPtt,        kSubPtt,        kPttOff, civ::kEnd};
}

bool confirmsUnkey(std::span<const uint8_t> heard, uint8_t address) {
  const std::vector<uint8_t> echo = unkeyFrame(address);
  const uint8_t ack[] = {civ::kPreamble, civ::kPreamble, civ::kController,
                         address,        civ::kAck,      civ::kEnd};
  return std::search(heard.begin(), heard.end(), echo.begin(), echo.end()) != heard.end() ||
         std::search(heard.begin(), heard.end(), std::begin(ack), std::end(ack)) != heard.end();
}

}  // namespace quillon
