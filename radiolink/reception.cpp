#include "radiolink/reception.hpp"

#include <cstdint>
#include <span>
#include <utility>

#include "radiolink/band_edges.hpp"
#include "radiolink/bus_turn.hpp"
#include "radiolink/data_mode.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/modes.hpp"
#include "radiolink/radio_models.hpp"
#include "radiolink/reply_display.hpp"
#include "radiolink/reply_watch.hpp"
#include "radiolink/trace.hpp"
#include "radiolink/transmit.hpp"

namespace quillon {

namespace {

constexpr size_t kReadMax = 255;

// Puts one received byte in front of the received text. A stream that never brings an end byte
// (a radio babbling, a wrong baud rate) must not grow without bound: beyond kReceivedTextLimit the
// oldest characters go. Those stand at the end of the text, because the newest byte comes
// first; the newest bytes are the ones that carry the preamble, the addresses and the command
// once the end byte finally arrives, so a good frame after a long run of noise is still
// recognised. The limit is even, so whole bytes are dropped.
void collectByte(std::string& text, uint8_t b) {
  const auto hex = civ::hexText<1>({b});
  text.insert(0, hex.data(), hex.size());
  if (text.size() > kReceivedTextLimit) text.resize(kReceivedTextLimit);
}

// A byte of the frame arriving that neither ends it nor is a jam.
void collectFrameByte(RadioState& radio, uint8_t b) {
  collectByte(radio.receivedText, b);
  if (radio.collectedSinceJam) *radio.collectedSinceJam += 2;
}

}  // namespace

// The event model holds reception while this runs and switches it on again afterwards, so a
// frame processed here cannot let the handler be entered again.
void onSerialData(Context& ctx) {
  if (ctx.session.monitorOn) showReceptionTime(ctx);

  SerialPort& serial = ctx.platform.serial;
  if (serial.waiting() > 0) {
    uint8_t buf[kReadMax];
    const size_t n = serial.read(buf, kReadMax, Location::kSerialRead);
    if (n > 0) noteBytesHeard(ctx);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = buf[i];
      RadioState& radio = ctx.radio;
      if (b == civ::kJam) {
        radio.collectedSinceJam = 0;
      } else if (b == civ::kEnd) {
        // Emptied before the frame is acted on, so a failure while tracing it cannot leave it
        // in front of the next frame.
        std::string frame = std::exchange(radio.receivedText, std::string());
        const auto sinceJam = std::exchange(radio.collectedSinceJam, std::nullopt);
        processFrame(ctx, frame, sinceJam);
        // Its room goes to the next frame's text, so that a frame heard allocates nothing.
        // Nothing is collected while a frame is acted on (reception is held), so the new text
        // is still empty.
        frame.clear();
        if (radio.receivedText.empty()) radio.receivedText.swap(frame);
      } else {
        collectFrameByte(radio, b);
      }
    }
  }
  // What the read left behind must not wait for the radio's next byte: the next run is due at
  // once. The source is held now, so the occurrence is served as soon as this run has ended.
  if (serial.waiting() > 0) ctx.events().occur(kSerialSource);
}

bool takeQuietBytes(Context& ctx, int64_t nowNs) {
  RadioState& radio = ctx.radio;
  if (radio.echoAwaited || replyDue(ctx, nowNs)) return false;
  SerialPort& serial = ctx.platform.serial;
  // Looked at where the port holds them. Nothing to look at (a fault latched) or more than one
  // read's worth: the handler's runs.
  const std::span<const uint8_t> bytes = serial.peek();
  if (bytes.empty() || bytes.size() > kReadMax) return false;
  for (const uint8_t b : bytes) {
    if (b == civ::kEnd || b == civ::kJam) return false;
  }
  if (ctx.session.monitorOn) showReceptionTime(ctx);
  for (const uint8_t b : bytes) collectFrameByte(radio, b);
  serial.skip(bytes.size());
  // They arrived before the wake-up was taken: its time is the time they were heard.
  noteBytesHeard(ctx, nowNs);
  return true;
}

void listenForFrames(Context& ctx) {
  ctx.events().bind(kSerialSource, [&ctx] { onSerialData(ctx); });
  ctx.waits.setQuietSerial([&ctx](int64_t nowNs) { return takeQuietBytes(ctx, nowNs); });
}

namespace {

bool lastSentWas(const Context& ctx, uint8_t command) {
  constexpr size_t kCommandAt = 4;
  return ctx.lastFrame.size() > kCommandAt && ctx.lastFrame[kCommandAt] == command;
}

void actOn(Context& ctx, std::string_view receivedText, std::optional<size_t> collectedSinceJam);

// The radio answers a frame of ours only once it has heard it whole, so its acknowledgement
// proves what the frame's echo would have: without an echo (an interface that suppresses it)
// the frame stands for its own echo then, and the screen shows the same either way.
void standInForEcho(Context& ctx) {
  if (!ctx.radio.echoAwaited) return;
  ctx.radio.echoAwaited = false;
  unkeyConfirmed(ctx);
  actOn(ctx, civ::receivedTextOf(ctx.lastFrame), std::nullopt);
}

void actOn(Context& ctx, std::string_view receivedText, std::optional<size_t> collectedSinceJam) {
  RadioState& radio = ctx.radio;
  // Only a frame that arrived whole and clean is acted on. A collision garbles the bytes that
  // met on the wire and runs the two frames together, a jam inside a frame says another station
  // heard it garbled, and noise cuts frames short: what such a text decodes to is no value the
  // radio sent, and its digits would still read as a frequency, a mode or band edges.
  if (const auto ptt = decodePttReport(receivedText, radio.address)) {
    radio.pttReport = *ptt;
    return;
  }
  if (const auto data = decodeDataModeReport(receivedText, radio.address)) {
    radio.dataModeReport = *data;
    return;
  }
  const auto whole = civ::wholeFrame(receivedText, radio.signatures, radio.address);
  if (!whole || (collectedSinceJam && *collectedSinceJam < whole->chars)) return;
  switch (whole->kind) {
    case civ::FrameKind::kFrequency:
      if (auto f = civ::decodeFrequency(receivedText, radio.address)) {
        // Until the band edges are known (both 0) every report lies outside and is ignored.
        if (fitEdgesTo(radio, *f)) {
          radio.frequency = *f;
          radio.frequencyUnknown = false;
          showFrequency(ctx.screen, *f);
        }
      } else {
        radio.frequencyUnknown = true;
        showFrequencyNoValue(ctx.screen);
      }
      break;
    case civ::FrameKind::kMode:
      radio.modeText =
          decodeModeText(receivedText, whole->dataBytes == 2 && whole->chars == receivedText.size(),
                         modelFor(radio.address));
      // The frame without the noise before it, as the sharing programs read mode reports.
      radio.modeReport = receivedText.substr(0, whole->chars);
      showMode(ctx.screen, radio.modeText);
      // A mode changed on the front panel may come with the data mode changed too.
      forgetDataMode(radio);
      break;
    case civ::FrameKind::kAck:
      standInForEcho(ctx);
      showAcknowledgement(ctx, true);
      break;
    case civ::FrameKind::kNak:
      standInForEcho(ctx);
      // A radio without Band Edge Read refuses it: its model's coverage serves instead, and the
      // refusal is no fault to report.
      if (bandEdgeReadAwaited(radio) && lastSentWas(ctx, civ::kCmdReadBandEdges)) {
        takeCoverage(ctx);
        break;
      }
      radio.sent.refused = true;
      showAcknowledgement(ctx, false);  // beeps once; nothing is sent again
      break;
    case civ::FrameKind::kBandEdges:
      if (auto edges = civ::decodeBandEdges(receivedText, radio.address)) {
        takeRadioEdges(radio, edges->lower, edges->upper);
        showBandEdges(ctx.screen, edges->lower, edges->upper);
      } else {
        // Answered without values: the edges stay open.
        radio.edgeSource = EdgeSource::kRadio;
        showBandEdgesNoValue(ctx.screen);
      }
      break;
    case civ::FrameKind::kVfo:
      radio.vfo = civ::decodeVfo(receivedText);
      radio.memoryMode = false;
      showVfo(ctx.screen, radio.vfo);
      forgetDataMode(radio);  // each VFO has its own
      break;
    case civ::FrameKind::kOffset:
      if (auto offset = civ::decodeOffset(receivedText)) {
        radio.offset = *offset;
        showOffset(ctx.screen, *offset);
      } else {
        showOffsetNoValue(ctx.screen);
      }
      break;
    case civ::FrameKind::kNone:
      break;
  }
}

}  // namespace

void processFrame(Context& ctx, std::string_view receivedText,
                  std::optional<size_t> collectedSinceJam) {
  if (ctx.session.monitorOn) traceReceived(ctx, receivedText);
  noteFrameReceived(ctx, receivedText);
  noteFrameHeard(ctx, receivedText);
  // Our own frame heard back (noise before it stands at the text's end).
  if (ctx.radio.echoAwaited && !ctx.lastFrame.empty() &&
      receivedText.starts_with(civ::receivedTextOf(ctx.lastFrame))) {
    ctx.radio.echoAwaited = false;
    unkeyConfirmed(ctx);
  }
  actOn(ctx, receivedText, collectedSinceJam);
}

}  // namespace quillon
