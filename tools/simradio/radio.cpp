#include "tools/simradio/radio.hpp"

#include <algorithm>
#include <cstdio>

#include "radiolink/frames.hpp"

namespace simradio {

using namespace quillon::civ;

namespace {

constexpr int64_t kMHz = 1'000'000;
constexpr uint8_t kEdgeSeparator = 0x2D;

// Mode sets, as rig-control libraries list them.
constexpr uint8_t bit(uint8_t mode) {
  return static_cast<uint8_t>(1u << mode);
}
constexpr uint8_t kHfModes =
    bit(kModeLsb) | bit(kModeUsb) | bit(kModeAm) | bit(kModeCw) | bit(kModeRtty) | bit(kModeFm);
constexpr uint8_t kVhfModes = bit(kModeLsb) | bit(kModeUsb) | bit(kModeCw) | bit(kModeFm);
constexpr uint8_t kR7000Modes = bit(kModeAm) | bit(kModeLsb) | bit(kModeUsb) | bit(kModeFm);

// Typical coverage of each model, and where it is tuned when switched on. The IC-735 alone has
// 4-byte frequency fields and answers a mode read with the mode byte alone.
constexpr Model kModels[] = {
    {0x04, "IC-735", 100'000, 30 * kMHz, 14'200'000, kModeUsb, kHfModes, 4, false},
    {0x08, "IC-R7000", 25 * kMHz, 2000 * kMHz, 145 * kMHz, kModeFm, kR7000Modes, 5, true},
    {0x10, "IC-275", 144 * kMHz, 148 * kMHz, 145 * kMHz, kModeFm, kVhfModes, 5, true},
    {0x12, "IC-375", 220 * kMHz, 225 * kMHz, 223'500'000, kModeFm, kVhfModes, 5, true},
    {0x14, "IC-475", 430 * kMHz, 450 * kMHz, 435 * kMHz, kModeFm, kVhfModes, 5, true},
    {0x16, "IC-575", 28 * kMHz, 54 * kMHz, 50'100'000, kModeUsb, kVhfModes, 5, true},
    {0x1A, "IC-R71", 100'000, 30 * kMHz, 14'200'000, kModeUsb, kHfModes, 5, true},
    {0x1C, "IC-751A", 100'000, 30 * kMHz, 14'200'000, kModeUsb, kHfModes, 5, true},
    {0x1E, "IC-761", 100'000, 30 * kMHz, 14'200'000, kModeUsb, kHfModes, 5, true},
    {0x20, "IC-271", 144 * kMHz, 148 * kMHz, 145 * kMHz, kModeFm, kVhfModes, 5, true},
    {0x22, "IC-471", 430 * kMHz, 450 * kMHz, 435 * kMHz, kModeFm, kVhfModes, 5, true},
    {0x24, "IC-1271", 1240 * kMHz, 1300 * kMHz, 1270 * kMHz, kModeFm, kVhfModes, 5, true},
};

// The IC-R7000 has no sidebands of its own: SSB is reported, and set, as mode 05 with filter 00.
constexpr uint8_t kIcR7000 = 0x08;
constexpr uint8_t kR7000SsbFilter = 0x00;

std::string formatFixed(int64_t value, int64_t unit, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%0*lld", static_cast<long long>(value / unit), decimals,
                static_cast<long long>(value % unit));
  return buf;
}

}  // namespace

Model modelFor(uint8_t address) {
  for (const Model& m : kModels)
    if (m.address == address) return m;
  return {address, "unknown", 100'000, 30 * kMHz, 14'200'000, kModeUsb, kHfModes, 5, true};
}

std::vector<uint8_t> encodeBcd(int64_t value, int bytes) {
  std::vector<uint8_t> out;
  for (int i = 0; i < bytes; ++i) {
    int pair = static_cast<int>(value % 100);
    out.push_back(static_cast<uint8_t>((pair / 10) << 4 | (pair % 10)));
    value /= 100;
  }
  return out;
}

std::optional<int64_t> decodeBcd(std::span<const uint8_t> bytes) {
  int64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) {
    int hi = bytes[i] >> 4, lo = bytes[i] & 0x0F;
    if (hi > 9 || lo > 9) return std::nullopt;
    value = value * 100 + hi * 10 + lo;
  }
  return value;
}

const char* modeName(uint8_t mode) {
  static constexpr const char* kNames[] = {"LSB", "USB", "AM", "CW", "RTTY", "FM"};
  return mode <= kHighestMode ? kNames[mode] : "?";
}

const char* filterName(uint8_t filter) {
  switch (filter) {
    case kFilterNarrow:
      return "narrow";
    case kFilterNarrower:
      return "narrower";
    default:
      return "normal";
  }
}

Radio::Radio(std::optional<uint8_t> address, RadioOptions options) : options_(options) {
  if (address) adopt(*address);
}

void Radio::adopt(uint8_t address) {
  model_ = modelFor(address);
  vfos_[0] = vfos_[1] = {model_->startHz, model_->startMode, kFilterNormal};
}

std::vector<uint8_t> Radio::hear(std::span<const uint8_t> f) {
  if (f.size() < 6 || f[0] != kPreamble || f[1] != kPreamble || f.back() != kEnd) return {};
  uint8_t to = f[2], from = f[3], command = f[4];
  if (from != kController || to == kBroadcast || to == kController) return {};
  if (!model_) adopt(to);
  if (to != model_->address) return {};
  return answer(command, f.subspan(5, f.size() - 6));
}

std::vector<uint8_t> Radio::answer(uint8_t command, std::span<const uint8_t> data) {
  const bool noData = data.empty();
  switch (command) {
    case kCmdReadBandEdges: {
      if (!noData) return ack(false);
      std::vector<uint8_t> edges = frequencyField(model_->lowerHz);
      edges.push_back(kEdgeSeparator);
      std::vector<uint8_t> upper = frequencyField(model_->upperHz);
      edges.insert(edges.end(), upper.begin(), upper.end());
      return frame(kController, command, edges);
    }
    case kCmdReadFrequency: {
      if (!noData) return ack(false);
      const Setting* s = shown();
      return frame(kController, command, s ? frequencyField(s->hz) : noValueField());
    }
    case kCmdReadMode: {
      const Setting* s = shown();
      if (!noData || !s) return ack(false);  // an empty channel has no mode
      return frame(kController, command, modeField(*s));
    }
    case kCmdReadOffset:
      if (!noData) return ack(false);
      return frame(kController, command, encodeBcd(offsetUnits_, 3));
    case kCmdSetFrequency:
      return ack(setFrequency(data));
    case kCmdSetMode:
      return ack(setModeFromBus(data));
    case kCmdSelectVfo:
      return ack(selectVfo(data));
    case kCmdSelectMemory:
      return ack(selectMemory(data));
    case kCmdMemoryWrite:
      return ack(noData && memoryWrite());
    case kCmdMemoryToVfo:
      return ack(noData && memoryToVfo());
    case kCmdMemoryClear:
      return ack(noData && memoryClear());
    case kCmdWriteOffset:
      return ack(writeOffset(data));
    case kCmdScan:
      return ack(scan(data));
    default:
      return ack(false);
  }
}

std::vector<uint8_t> Radio::frame(uint8_t to, uint8_t command,
                                  std::span<const uint8_t> data) const {
  std::vector<uint8_t> out(6 + data.size());
  out[0] = out[1] = kPreamble;
  out[2] = to;
  out[3] = model_->address;
  out[4] = command;
  std::copy(data.begin(), data.end(), out.begin() + 5);
  out.back() = kEnd;
  return out;
}

std::vector<uint8_t> Radio::ack(bool accepted) const {
  return {kPreamble, kPreamble, kController, model_->address, accepted ? kAck : kNak, kEnd};
}

int Radio::fieldBytes() const {
  return model_->frequencyBytes;
}

std::vector<uint8_t> Radio::frequencyField(int64_t hz) const {
  return encodeBcd(hz, fieldBytes());
}

std::vector<uint8_t> Radio::noValueField() const {
  // Real radios send one FF for an empty channel; a whole field of them is kept as an option.
  const size_t bytes = options_.fullEmptyField ? static_cast<size_t>(fieldBytes()) : 1;
  return std::vector<uint8_t>(bytes, kNoValue);
}

std::vector<uint8_t> Radio::modeField(const Setting& s) const {
  // The R7000's SSB is a pair whichever way the mode replies go.
  if (model_->address == kIcR7000 && (s.mode == kModeLsb || s.mode == kModeUsb))
    return {kModeFm, kR7000SsbFilter};
  if (!options_.filterByte.value_or(model_->filterByte)) return {s.mode};
  return {s.mode, s.filter};
}

Setting* Radio::shown() {
  if (!memoryMode_) return &vfos_[static_cast<size_t>(vfo_)];
  return working_ ? &*working_ : nullptr;
}

const Setting* Radio::shown() const {
  return const_cast<Radio*>(this)->shown();
}

void Radio::enterMemoryMode() {
  memoryMode_ = true;
  working_ = memories_[static_cast<size_t>(channel_ - 1)];
}

bool Radio::dial(int64_t hz) {
  if (!model_ || hz < model_->lowerHz || hz > model_->upperHz) return false;
  if (Setting* s = shown()) {
    s->hz = hz;
  } else {
    // Tuning an empty channel fills the working copy; Memory Write then stores it.
    const Setting& vfo = vfos_[static_cast<size_t>(vfo_)];
    working_ = Setting{hz, vfo.mode, vfo.filter};
  }
  return true;
}

bool Radio::hasMode(uint8_t mode) const {
  return model_ && mode <= kHighestMode && (model_->modes & bit(mode)) != 0;
}

bool Radio::setModeFromBus(std::span<const uint8_t> data) {
  if (data.empty() || data.size() > 2) return false;
  if (data.size() == 1) return setMode(data[0], std::nullopt);
  // The R7000 takes SSB in the form it reports it.
  if (model_->address == kIcR7000 && data[0] == kModeFm && data[1] == kR7000SsbFilter) {
    const Setting* s = shown();
    const bool keepSideband = s && (s->mode == kModeLsb || s->mode == kModeUsb);
    return setMode(keepSideband ? s->mode : kModeUsb, std::nullopt);
  }
  return setMode(data[0], data[1]);
}

bool Radio::setMode(uint8_t mode, std::optional<uint8_t> filter) {
  if (!hasMode(mode)) return false;
  if (filter && (*filter < kFilterNormal || *filter > kFilterNarrower)) return false;
  Setting* s = shown();
  if (!s) return false;
  s->mode = mode;
  if (filter) s->filter = *filter;
  return true;
}

bool Radio::setFilter(uint8_t filter) {
  const Setting* s = shown();
  return s && setMode(s->mode, filter);
}

std::vector<uint8_t> Radio::frequencyBroadcast() const {
  const Setting* s = shown();
  return frame(kBroadcast, kCmdTransceiveFrequency, s ? frequencyField(s->hz) : noValueField());
}

std::vector<uint8_t> Radio::modeBroadcast() const {
  const Setting* s = shown();
  return frame(kBroadcast, kCmdTransceiveMode, modeField(s ? *s : vfos_[0]));
}

bool Radio::setFrequency(std::span<const uint8_t> data) {
  if (data.size() != static_cast<size_t>(fieldBytes())) return false;
  std::optional<int64_t> hz = decodeBcd(data);
  return hz && dial(*hz);
}

bool Radio::selectVfo(std::span<const uint8_t> data) {
  if (data.size() > 1) return false;
  if (data.size() == 1) {
    if (data[0] > 0x01) return false;
    vfo_ = data[0];
  }
  memoryMode_ = false;
  return true;
}

bool Radio::selectMemory(std::span<const uint8_t> data) {
  if (data.size() > 1) return false;
  if (data.size() == 1) {
    std::optional<int64_t> n = decodeBcd(data);
    if (!n || *n < 1 || *n > kChannels) return false;
    channel_ = static_cast<int>(*n);
  }
  enterMemoryMode();
  return true;
}

bool Radio::memoryWrite() {
  const Setting* s = shown();
  if (scanning_ || !s) return false;
  memories_[static_cast<size_t>(channel_ - 1)] = *s;
  return true;
}

bool Radio::memoryToVfo() {
  const std::optional<Setting>& m = memories_[static_cast<size_t>(channel_ - 1)];
  if (scanning_ || !m) return false;
  vfos_[static_cast<size_t>(vfo_)] = *m;
  memoryMode_ = false;
  return true;
}

bool Radio::memoryClear() {
  if (scanning_) return false;
  memories_[static_cast<size_t>(channel_ - 1)].reset();
  if (memoryMode_) working_.reset();
  return true;
}

bool Radio::writeOffset(std::span<const uint8_t> data) {
  if (data.size() != 3) return false;
  std::optional<int64_t> units = decodeBcd(data);
  if (!units) return false;
  offsetUnits_ = *units;
  return true;
}

bool Radio::scan(std::span<const uint8_t> data) {
  if (data.size() != 1 || data[0] > 0x01) return false;
  scanning_ = data[0] == 0x01;
  return true;
}

std::string Radio::summary() const {
  if (!model_) return "address=auto";
  char addr[8];
  std::snprintf(addr, sizeof addr, "%02X", model_->address);
  const Setting* s = shown();
  std::string line =
      std::string("address=") + addr + " model=" + model_->name + " vfo=" + (vfo_ == 0 ? "A" : "B");
  line += " frequency=" + (s ? formatFixed(s->hz, kMHz, 6) : std::string("none"));
  line += std::string(" mode=") + (s ? modeName(s->mode) : "none");
  line += std::string(" filter=") + filterName(s ? s->filter : kFilterNormal);
  line += " offset=" + formatFixed(offsetUnits_, 10'000, 4);
  line += std::string(" memory=") + (memoryMode_ ? "on" : "off");
  line += " channel=" + std::to_string(channel_);
  line += std::string(" scan=") + (scanning_ ? "on" : "off");
  // Both VFOs, whichever is shown: a controller's set of the other one must land there.
  line +=
      " vfoa=" + formatFixed(vfos_[0].hz, kMHz, 6) + " vfob=" + formatFixed(vfos_[1].hz, kMHz, 6);
  return line;
}

}  // namespace simradio
