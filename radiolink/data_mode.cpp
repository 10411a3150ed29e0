/*
 * Switches and reads a radio's data mode through command 1A 06, keeping the last state and its
 * time in RadioState so that a query soon after a set or read sends nothing.
 */
#include "radiolink/data_mode.hpp"

#include "radiolink/frames.hpp"
#include "radiolink/send_command.hpp"

namespace quillon {

namespace {
using civ::kCmdSettings;
using civ::kSubDataMode;
constexpr uint8_t kDataOff = 0x00;
constexpr uint8_t kDataOn = 0x01;
constexpr uint8_t kFilterNormal = 0x01;
}  // namespace

void setDataMode(Context& ctx, bool on) {
  if (on) {
    sendCommand(ctx, kCmdSettings, {kSubDataMode, kDataOn, kFilterNormal});
  } else {
    sendCommand(ctx, kCmdSettings, {kSubDataMode, kDataOff});
  }
  ctx.radio.dataMode = on;
  ctx.radio.dataModeKnownNs = ctx.platform.mono.nowNs();
}

bool currentDataMode(Context& ctx) {
  RadioState& r = ctx.radio;
  const int64_t now = ctx.platform.mono.nowNs();
  if (r.dataModeKnownNs && now - *r.dataModeKnownNs < kDataModeFreshNs) return r.dataMode;
  // Cleared first, so a report left from an earlier read cannot pass for this one's answer.
  r.dataModeReport.reset();
  sendCommand(ctx, kCmdSettings, {kSubDataMode});
  if (r.dataModeReport) r.dataMode = *r.dataModeReport;
  // A radio that did not answer is not asked again at every poll either.
  r.dataModeKnownNs = ctx.platform.mono.nowNs();
  return r.dataMode;
}

void forgetDataMode(RadioState& radio) {
  // Only the time goes; the old state stays as the fallback if the next read gets no answer.
  radio.dataModeKnownNs.reset();
}

std::optional<bool> decodeDataModeReport(std::string_view t, uint8_t address) {
  // Newest byte first: [filter,] data.
  const std::optional<std::string_view> bytes =
      civ::subCommandReplyData(t, address, kCmdSettings, kSubDataMode);
  if (!bytes || (bytes->size() != 2 && bytes->size() != 4)) return std::nullopt;
  // Data 01 with filter 02 reads "0201" here, so the last two characters are the data byte with or
  // without a filter.
  const std::string_view data = bytes->substr(bytes->size() - 2);
  if (data == "00") return false;
  if (data == "01" || data == "02" || data == "03") return true;
  return std::nullopt;
}

}  // namespace quillon
