#include "radiolink/transmit.hpp"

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
}  // namespace

void keyTransmitter(Context& ctx, bool on, const std::string& who) {
  RadioState& r = ctx.radio;
  // Counted as keyed before the frame goes out, so that a failure while it is sent still ends
  // with an unkey.
  if (on && !r.transmitting) r.transmittingSinceNs = ctx.platform.mono.nowNs();
  if (on) {
    r.transmitting = true;
    r.transmitter = who;
  }
  sendCommand(ctx, kCmdPtt, {kSubPtt, on ? kPttOn : kPttOff});
  if (!on) {
    r.transmitting = false;
    r.transmitter.clear();
  }
}

void unkeyBeforeLongStep(Context& ctx) {
  if (!ctx.radio.transmitting) return;
  // No client may key it again in the unkey's own pacing wait, just before the step.
  const SourceHold sharingWaits(ctx.events(), kSharingSource);
  keyTransmitter(ctx, false, {});
}

void unkeyTransmitterAtOnce(Context& ctx) {
  RadioState& r = ctx.radio;
  if (!r.transmitting || ctx.session.portClosedForGood || !ctx.platform.serial.isOpen()) return;
  const uint8_t off[] = {kSubPtt, kPttOff};
  writeCommand(ctx, kCmdPtt, off);
  // Only once the frame is out: a write that failed leaves it to the port's closing.
  r.transmitting = false;
  r.transmitter.clear();
}

void unkeyBeforeReport(Context& ctx) {
  RadioState& r = ctx.radio;
  if (!r.transmitting || ctx.session.portClosedForGood || !ctx.platform.serial.isOpen()) return;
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
  r.transmitting = false;
  r.transmitter.clear();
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

}  // namespace quillon
