#include "rigshare/operator_control.hpp"

#include <cmath>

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

int64_t OperatorRigControl::frequencyHz() {
  // Until the band edges are known every frequency report is ignored, so they are read first;
  // with reception stopped by the operator the radio is not asked at all.
  // The edges may have been read without the frequency (a set refused, menu item b): until a
  // report comes it stays 0, which no band holds.
  const RadioState& r = ctx_.radio;
  const bool neverRead = r.frequency == 0 && !r.frequencyUnknown;
  if ((bandEdgesUnknown() || neverRead) && !ctx_.session.receptionStopped) {
    if (bandEdgesUnknown()) readBandEdgesFirst();
    readFrequency(ctx_);
  }
  // As rigctld answers for a channel that holds nothing.
  if (ctx_.radio.frequencyUnknown) return 0;
  return std::llround(ctx_.radio.frequency * kHzPerMhz);
}

RigMode OperatorRigControl::mode() {
  if (ctx_.radio.modeText.empty() && !ctx_.session.receptionStopped) readMode(ctx_);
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
  for (int attempt = 0; attempt < 2; ++attempt) {
    // As frequency entry does: no received frame may change the frequency before it is sent.
    holdReception(ctx_.events());
    r.frequency = mhz;
    sendFrequencyWithinEdges(ctx_);
    if (!r.echoAwaited) return rigerr::kOk;
  }
  if (r.frequency == mhz) r.frequency = shown;
  return rigerr::kTimeout;
}

int OperatorRigControl::setMode(uint8_t modeCode, bool data) {
  stopScan();
  quillon::setMode(ctx_, modeCode);
  // A radio with a data mode gets it on or off after the mode, as Hamlib's ICOM backend sends
  // it: 1A 06 with the data mode and the filter, or off alone.
  if (modelFor(ctx_.radio.address).dataMode) setDataMode(ctx_, data);
  return rigerr::kOk;
}

int OperatorRigControl::setVfo(RigVfo v) {
  stopScan();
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
  return rigerr::kOk;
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
  const bool taken = keyTransmitter(ctx_, on, who);
  setSharingStatus(ctx_, ctx_.sharingStatus);  // shown only on the main screen
  // An unkey lost twice on the bus is no answer of the radio, as with F.
  return taken ? rigerr::kOk : rigerr::kTimeout;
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
