#include "radiolink/transmit.hpp"

#include <cstdio>

#include "radiolink/frames.hpp"
#include "radiolink/send_command.hpp"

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

void readTransmitter(Context& ctx) {
  sendCommand(ctx, kCmdPtt, {kSubPtt});
}

std::optional<bool> decodePttReport(std::string_view t, uint8_t address) {
  // Newest byte first: state, 00, 1C, the radio, E0, FE, FE; nothing before the preamble.
  char radio[3];
  std::snprintf(radio, sizeof radio, "%02X", address);
  if (t.size() != 14 || t.substr(2, 4) != "001C" || t.substr(6, 2) != radio ||
      t.substr(8, 6) != "E0FEFE")
    return std::nullopt;
  if (t.substr(0, 2) == "00") return false;
  if (t.substr(0, 2) == "01") return true;
  return std::nullopt;
}

std::vector<uint8_t> unkeyFrame(uint8_t address) {
  return {civ::kPreamble, civ::kPreamble, address, civ::kController,
          kCmdPtt,        kSubPtt,        kPttOff, civ::kEnd};
}

}  // namespace quillon
