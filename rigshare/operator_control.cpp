#include "rigshare/operator_control.hpp"

#include <cmath>

#include "control/memory_ops.hpp"
#include "control/tuning.hpp"
#include "radiolink/band_edges.hpp"
#include "radiolink/radio_catalog.hpp"
#include "rigshare/commands.hpp"
#include "rigshare/protocol.hpp"

namespace quillon {

namespace {

constexpr double kHzPerMhz = 1e6;
// At 1200 baud the band-edge reply (up to 17 bytes after the radio's own delay) outlasts the
// pacing wait; the next frame must not run into its tail. About a second at most.
constexpr int kEdgeReplyTicks = 18;

struct ModelRange {
  uint8_t address;
  int hamlibModel;  // 0: Hamlib has no model of its own for it
  int64_t lowerHz;
  int64_t upperHz;
  bool transmits;
};

// What each catalog radio tunes, for the time before its band edges are read, and the number
// Hamlib knows it by.
constexpr ModelRange kRanges[] = {
    {0x10, 3004, 144'000'000, 148'000'000, true},    // IC-275
    {0x12, 3005, 220'000'000, 225'000'000, true},    // IC-375
    {0x14, 3007, 430'000'000, 450'000'000, true},    // IC-475
    {0x16, 3008, 28'000'000, 54'000'000, true},      // IC-575
    {0x04, 3019, 100'000, 30'000'000, true},         // IC-735
    {0x1E, 3028, 100'000, 30'000'000, true},         // IC-761
    {0x08, 3040, 25'000'000, 2'000'000'000, false},  // IC-R7000
    {0x1C, 3024, 100'000, 30'000'000, true},         // IC-751A, IC-751
    {0x20, 3003, 144'000'000, 148'000'000, true},    // IC-271
    {0x22, 3006, 430'000'000, 450'000'000, true},    // IC-471
    {0x24, 0, 1'240'000'000, 1'300'000'000, true},   // IC-1271
    {0x1A, 3037, 100'000, 30'000'000, false},        // IC-R71
};
constexpr ModelRange kUnknownModel{0, 0, 100'000, 30'000'000, true};

const ModelRange& rangeFor(uint8_t address) {
  for (const ModelRange& r : kRanges) {
    if (r.address == address) return r;
  }
  return kUnknownModel;
}

}  // namespace

void OperatorRigControl::readBandEdgesFirst() {
  readBandEdges(ctx_);
  for (int t = 0; t < kEdgeReplyTicks && bandEdgesOpen(ctx_.radio); ++t) {
    ctx_.waits.waitTicks(1);
  }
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
  if (bandEdgesUnknown() && !ctx_.session.receptionStopped) {
    readBandEdgesFirst();
    readFrequency(ctx_);
  }
  // As rigctld answers for a channel that holds nothing.
  if (ctx_.radio.frequencyUnknown) return 0;
  return std::llround(ctx_.radio.frequency * kHzPerMhz);
}

RigMode OperatorRigControl::mode() {
  if (ctx_.radio.modeText.empty() && !ctx_.session.receptionStopped) readMode(ctx_);
  RigMode m = rigModeOf(ctx_.radio.modeText);
  if (m.name.empty()) m = rigModeOfReport(ctx_.radio.modeReport);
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
  // The upper edge itself would wrap after the sub-hertz nudge, so it is refused too.
  // The radio would refuse it, and rigctld answers with the radio's refusal. While the edges are
  // the model's coverage, a frequency in another of its ranges is within them.
  if (!fitEdgesTo(r, mhz) || mhz < r.lowerEdge || mhz >= r.upperEdge) return rigerr::kRejected;
  stopScan();
  // As frequency entry does: no received frame may change the frequency before it is sent.
  holdReception(ctx_.events());
  r.frequency = mhz;
  sendFrequency(ctx_);
  return rigerr::kOk;
}

int OperatorRigControl::setMode(uint8_t modeCode) {
  stopScan();
  quillon::setMode(ctx_, modeCode);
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
  const ModelRange& m = rangeFor(r.address);
  RigIdentity id{m.hamlibModel, radioNameFor(r.address), m.lowerHz, m.upperHz, m.transmits};
  if (!id.name.empty() && id.name[0] == '*') id.name.erase(0, 1);
  // The radio's own band edges once it has told them.
  if (!bandEdgesUnknown() && !bandEdgesOpen(r)) {
    id.lowerHz = std::llround(r.lowerEdge * kHzPerMhz);
    id.upperHz = std::llround(r.upperEdge * kHzPerMhz);
  }
  return id;
}

}  // namespace quillon
