#include "control/tuning.hpp"

#include <algorithm>
#include <optional>

#include "radiolink/band_edges.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/modes.hpp"
#include "radiolink/radio_models.hpp"
#include "radiolink/reply_display.hpp"
#include "radiolink/send_command.hpp"

namespace quillon {

namespace {}  // namespace

void stepFrequency(Context& ctx, double deltaMhz) {
  // The reception handler writes the current frequency; no received frame may land between the
  // step and its Frequency Set. sendCommand switches reception on again.
  holdReception(ctx.events());
  ctx.radio.frequency += deltaMhz;
  sendFrequency(ctx);
}

void sendFrequency(Context& ctx) {
  RadioState& r = ctx.radio;
  r.frequency += kFrequencyNudgeMhz;
  if (r.lowerEdge > r.frequency) {
    r.frequency = r.upperEdge;
    ctx.waits.beep();
  } else if (r.upperEdge < r.frequency) {
    r.frequency = r.lowerEdge;
    ctx.waits.beep();
  }
  sendCommand(ctx, civ::kCmdSetFrequency, civ::frequencyData(r.frequency, r.address));
}

void sendFrequencyWithinEdges(Context& ctx) {
  const RadioState& r = ctx.radio;
  sendCommand(ctx, civ::kCmdSetFrequency,
              civ::frequencyData(r.frequency + kFrequencyNudgeMhz, r.address));
}

void tuneTo(Context& ctx, double mhz) {
  // Not the step keys' way: they wrap inside the range the radio is tuned to. Where the value
  // fits no range (or the edges are not known yet) the edges stay and sendFrequency wraps.
  static_cast<void>(fitEdgesTo(ctx.radio, mhz));
  ctx.radio.frequency = mhz;
  sendFrequency(ctx);
}

void sendModeLetter(Context& ctx, char letter) {
  if (const std::optional<uint8_t> code = modeCodeForLetter(letter)) setMode(ctx, *code);
}

void selectMemoryChannel(Context& ctx) {
  // The catalog's radios have 1 to 12, the newer ones 1 to 99.
  const RadioModel& model = modelFor(ctx.radio.address);
  int16_t& channel = ctx.radio.memoryChannel;
  if (channel < model.firstChannel) {
    channel = static_cast<int16_t>(model.lastChannel);
  } else if (channel > model.lastChannel) {
    channel = static_cast<int16_t>(model.firstChannel);
  }
  sendCommand(ctx, civ::kCmdSelectMemory, civ::channelData(channel));
}

void readFrequency(Context& ctx) {
  sendCommand(ctx, civ::kCmdReadFrequency);
}

void readMode(Context& ctx) {
  sendCommand(ctx, civ::kCmdReadMode);
}

void readModeName(Context& ctx) {
  readMode(ctx);
  ctx.radio.modeText = std::string(modeNameFor(ctx.radio.modeText));
}

void readBandEdges(Context& ctx) {
  // Wide open until the radio answers, so that the reply itself and any frequency report that
  // comes with it are taken over.
  openBandEdges(ctx.radio);
  sendCommand(ctx, civ::kCmdReadBandEdges);
  // At low speeds the reply outlasts the pacing wait. A radio that stays silent past the reply
  // time gets its model's coverage, as one that refuses the read does.
  const int ticks = replyTicks(ctx.session.lineSpeed);
  for (int t = 0; t < ticks && bandEdgeReadAwaited(ctx.radio); ++t) ctx.waits.waitTicks(1);
  if (bandEdgeReadAwaited(ctx.radio)) takeCoverage(ctx);
}

void setMode(Context& ctx, uint8_t modeCode) {
  sendCommand(ctx, civ::kCmdSetMode, {modeCode});
}

void selectVfo(Context& ctx, uint8_t vfo) {
  sendCommand(ctx, civ::kCmdSelectVfo, {vfo});
  // Also without the bus echo (an interface that suppresses it) the choice is known.
  ctx.radio.vfo = vfo == 0 ? 'A' : 'B';
  ctx.radio.memoryMode = false;
  readFrequency(ctx);
  readMode(ctx);
}

void vfoMode(Context& ctx) {
  // The echo of a VFO Set without data names no VFO: the radio goes back to the one it had.
  const char vfo = ctx.radio.vfo;
  sendCommand(ctx, civ::kCmdSelectVfo);
  ctx.radio.vfo = vfo;
  ctx.radio.memoryMode = false;
  readFrequency(ctx);
  readMode(ctx);
  // The echo of the VFO Set above filled the VFO field; VFO mode names no VFO.
  showVfoNoValue(ctx.screen);
}

void stepMemoryChannel(Context& ctx, int delta) {
  // Held inside 16 bits; the wrap into 1 to 12 is selectMemoryChannel's.
  const int next = std::clamp(ctx.radio.memoryChannel + delta, -32768, 32767);
  ctx.radio.memoryChannel = static_cast<int16_t>(next);
  selectMemoryChannel(ctx);
  readFrequency(ctx);
  readMode(ctx);
}

}  // namespace quillon
