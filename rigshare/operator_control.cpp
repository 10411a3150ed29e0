#include "rigshare/operator_control.hpp"

#include <cmath>
#include <functional>

#include "control/memory_ops.hpp"
#include "control/tuning.hpp"
#include "radiolink/band_edges.hpp"
#include "radiolink/data_mode.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/radio_catalog.hpp"
#include "radiolink/radio_models.hpp"
#include "radiolink/send_command.hpp"
#include "radiolink/transmit.hpp"
#include "rigshare/commands.hpp"
#include "rigshare/protocol.hpp"
#include "rigshare/status_line.hpp"

namespace quillon {

namespace {

constexpr double kHzPerMhz = 1e6;
// How long a client's read waits for a value the radio answers later than the link's reply
// time: Hamlib's ICOM backends wait a second for an answer.
constexpr int64_t kLateReplyNs = 1'000'000'000;

}  // namespace

void OperatorRigControl::readBandEdgesFirst() {
  // The read waits out the reply time at the line speed, so the next frame does not run into
  // the reply's tail; without an answer the model's coverage serves.
  readBandEdges(ctx_);
}

bool OperatorRigControl::bandEdgesUnknown() const {
  return ctx_.radio.lowerEdge == 0 && ctx_.radio.upperEdge == 0;
}

void OperatorRigControl::stopScan() {
  if (ctx_.session.scanRunning) ctx_.session.scanStopRequested = true;
}

int OperatorRigControl::answerOf(const RadioState::SendOutcome& sent) {
  // As Hamlib's ICOM backend answers: a refusal (FA) is the radio's rejection, no answer at all
  // its time-out.
  if (sent.refused) return rigerr::kRejected;
  if (sent.unanswered) return rigerr::kTimeout;
  return rigerr::kOk;
}

void OperatorRigControl::awaitLateReply(const std::function<bool()>& known) {
  if (known()) return;
  ctx_.waits.waitUntil(ctx_.platform.mono.nowNs() + kLateReplyNs, known);
}

template <class Send>
int OperatorRigControl::answered(Send send) {
  ctx_.radio.sent = {};
  send();
  return answerOf(ctx_.radio.sent);
}

std::optional<int64_t> OperatorRigControl::frequencyHz() {
  // Until the band edges are known every frequency report is ignored, so they are read first;
  // with reception stopped by the operator the radio is not asked at all.
  // The edges may have been read without the frequency (a set refused, menu item b): until a
  // report comes it stays 0, which no band holds.
  const RadioState& r = ctx_.radio;
  const bool neverRead = r.frequency == 0 && !r.frequencyUnknown;
  if ((bandEdgesUnknown() || neverRead) && !ctx_.session.receptionStopped) {
    if (bandEdgesUnknown()) readBandEdgesFirst();
    readFrequency(ctx_);
    awaitLateReply([&r] { return r.frequency != 0 || r.frequencyUnknown; });
  }
  // As rigctld answers for a channel that holds nothing.
  if (ctx_.radio.frequencyUnknown) return 0;
  if (r.frequency == 0) return std::nullopt;  // still never reported
  return std::llround(ctx_.radio.frequency * kHzPerMhz);
}

std::optional<RigMode> OperatorRigControl::mode() {
  // Blank is what the screen shows of a mode never reported.
  const auto unknown = [this] {
    return ctx_.radio.modeText.find_first_not_of(' ') == std::string::npos &&
           ctx_.radio.modeReport.empty();
  };
  if (unknown() && !ctx_.session.receptionStopped) {
    readMode(ctx_);
    awaitLateReply([&unknown] { return !unknown(); });
  }
  if (unknown()) return std::nullopt;
  RigMode m = rigModeOf(ctx_.radio.modeText);
  if (m.name.empty())
    m = rigModeOfReport(ctx_.radio.modeReport, modelFor(ctx_.radio.address).modes);
  // Hamlib names a voice mode with the data mode on PKT..., and reads the data mode with every
  // mode read of such a radio; here while what is known of it is fresh, it is not read again.
  const bool dataCapable = m.name == "USB" || m.name == "LSB" || m.name == "FM" || m.name == "AM";
  if (dataCapable && modelFor(ctx_.radio.address).dataMode) {
    const bool on = ctx_.session.receptionStopped ? ctx_.radio.dataMode : currentDataMode(ctx_);
    if (on) m.name = "PKT" + m.name;
  }
  return m;
}

RigVfo OperatorRigControl::vfo() {
  if (ctx_.radio.memoryMode) return RigVfo::kMemory;
  return ctx_.radio.vfo == 'B' ? RigVfo::kB : RigVfo::kA;
}

int OperatorRigControl::setFrequencyHz(double hz) {
  if (bandEdgesUnknown()) readBandEdgesFirst();
  RadioState& r = ctx_.radio;
  const double mhz = static_cast<double>(std::llround(hz)) / kHzPerMhz;
  // Refused rather than wrapped round as a step key would: a client asked for this frequency.
  // The edges are in, as frequency entry takes them; the radio would refuse anything beyond,
  // and rigctld answers with the radio's refusal. While the edges are the model's coverage, a
  // frequency in another of its ranges is within them.
  if (!fitEdgesTo(r, mhz)) return rigerr::kRejected;
  stopScan();
  const double shown = r.frequency;
  // A frame lost on the bus (a collision) is neither heard back nor acknowledged: it is sent
  // once more, as rigctld does, and what is still unconfirmed after that is no answer of the
  // radio, so the client is told and the program keeps the frequency it shows.
  // A radio that hears the frame answers it (FB or FA): one that echoed it and answered nothing
  // gets it once more too.
  int result = rigerr::kTimeout;
  for (int attempt = 0; attempt < 2 && result == rigerr::kTimeout; ++attempt) {
    result = answered([&] {
      // As frequency entry does: no received frame may change the frequency before it is sent.
      holdReception(ctx_.events());
      r.frequency = mhz;
      sendFrequencyWithinEdges(ctx_);
    });
  }
  if (result != rigerr::kOk && r.frequency == mhz) r.frequency = shown;
  return result;
}

int OperatorRigControl::setMode(uint8_t modeCode, bool data) {
  stopScan();
  const int result = answered([&] { quillon::setMode(ctx_, modeCode); });
  // A radio with a data mode gets it on or off after the mode, as Hamlib's ICOM backend sends
  // it: 1A 06 with the data mode and the filter, or off alone.
  if (result != rigerr::kOk || !modelFor(ctx_.radio.address).dataMode) return result;
  return answered([&] { setDataMode(ctx_, data); });
}

int OperatorRigControl::setVfo(RigVfo v) {
  stopScan();
  const RigVfo before = vfo();
  const int result = answered([&] { switchTo(v); });
  // A switch the radio did not confirm may have been made all the same (its answer lost, or the
  // reads after it): the radio is put back, so that the failure the client is told leaves it
  // where it was.
  if (result != rigerr::kOk && v != before) switchTo(before);
  return result;
}

void OperatorRigControl::switchTo(RigVfo v) {
  switch (v) {
    case RigVfo::kA:
      selectVfo(ctx_, 0);
      break;
    case RigVfo::kB:
      selectVfo(ctx_, 1);
      break;
    case RigVfo::kMemory:
      memoryMode(ctx_);
      break;
  }
}

RigIdentity OperatorRigControl::identity() {
  const RadioState& r = ctx_.radio;
  const RadioModel& m = modelFor(r.address);
  RigIdentity id;
  id.hamlibModel = m.hamlibModel;
  id.name = m.name;
  if (!id.name.empty() && id.name[0] == '*') id.name.erase(0, 1);
  // The radio's own band edges once it has told them, else its model's coverage.
  if (!bandEdgesUnknown() && !bandEdgesOpen(r)) {
    id.ranges.push_back(
        {std::llround(r.lowerEdge * kHzPerMhz), std::llround(r.upperEdge * kHzPerMhz)});
  } else {
    for (const FrequencyRange& c : m.coverage) id.ranges.push_back({c.lowerHz, c.upperHz});
  }
  for (const ModelMode& mode : m.modes)
    id.modes.push_back({std::string(mode.hamlibName), mode.code});
  id.firstChannel = m.firstChannel;
  id.lastChannel = m.lastChannel;
  id.transmits = m.transmits;
  id.catPtt = m.civPtt;
  id.dataMode = m.dataMode;
  return id;
}

int OperatorRigControl::setPtt(bool on, const std::string& who) {
  // The operator stopped the port: nothing is keyed behind that.
  if (on && ctx_.session.receptionStopped) return rigerr::kRejected;
  bool taken = true;
  int result = answered([&] { taken = keyTransmitter(ctx_, on, who); });
  // An unkey the bus lost is sent once more, as F is: what counts is whether it was taken in the
  // end, and an unkey lost twice is no answer of the radio.
  if (!on && result != rigerr::kRejected) result = taken ? rigerr::kOk : rigerr::kTimeout;
  // The client is told the key failed, so it must not stay keyed behind its back: the radio may
  // have keyed with its answer lost. An unkey lost too leaves it counted keyed, so the
  // disconnect, the time limit and every end of the run still unkey it.
  if (on && result != rigerr::kOk) keyTransmitter(ctx_, false, {});
  setSharingStatus(ctx_, ctx_.sharingStatus);  // shown only on the main screen
  return result;
}

void OperatorRigControl::unkeyAtOnce() {
  unkeyTransmitterAtOnce(ctx_);
  setSharingStatus(ctx_, ctx_.sharingStatus);
}

std::optional<bool> OperatorRigControl::ptt() {
  if (ctx_.session.receptionStopped) return ctx_.radio.transmitting;
  ctx_.radio.pttReport.reset();
  readTransmitter(ctx_);
  return ctx_.radio.pttReport;
}

std::optional<int64_t> OperatorRigControl::keyedSinceNs() {
  if (!ctx_.radio.transmitting) return std::nullopt;
  return ctx_.radio.transmittingSinceNs;
}

bool OperatorRigControl::portClosed() {
  return ctx_.session.portClosedForGood || ctx_.session.reportStanding ||
         !ctx_.platform.serial.isOpen();
}

}  // namespace quillon
