/*
 * Plays one radio on a CI-V bus: hear checks a frame and its addresses, answer dispatches the
 * command, and a handler returns the complete reply frame or a bare acknowledgement. Most handlers
 * reach the tuning through shown(), which picks the selected VFO or, in memory mode, a working
 * copy of the channel. Front-panel calls change the same state as bus commands, so each side sees
 * the other's changes. Bus handlers and broadcasts dereference the model, so one has to be adopted
 * first, either in the constructor or by the first frame to a station.
 */
#include "tools/simradio/radio.hpp"

#include <algorithm>
#include <cstdio>

#include "radiolink/frames.hpp"

namespace simradio {

using namespace quillon::civ;

namespace {

constexpr int64_t kMHz = 1'000'000;
// The low nibble D is no decimal digit, so the separator cannot be taken for a BCD byte of either
// edge.
constexpr uint8_t kEdgeSeparator = 0x2D;

// Sub-commands of today's radios.
constexpr uint8_t kSelectedVfo = 0x00, kUnselectedVfo = 0x01;
constexpr uint8_t kVfoA = 0x00, kVfoB = 0x01, kVfoEqualise = 0xA0, kVfoSwap = 0xB0,
                  kMainReceiver = 0xD0, kSubReceiver = 0xD1;
constexpr uint8_t kHighestDataMode = 0x03;

// The IC-R7000 has no sidebands of its own: SSB is reported, and set, as mode 05 with filter 00.
constexpr uint8_t kIcR7000 = 0x08;
// Filter 00 lies outside the normal 01 to 03, which keeps this pair distinct from real FM.
constexpr uint8_t kR7000SsbFilter = 0x00;

// Decimals must equal the number of zeros in unit, or the fraction is padded wrongly: 145'005'000
// with a unit of 1'000'000 and 6 decimals gives "145.005000". Values are expected to be zero or
// more, since a negative remainder would print its own sign.
std::string formatFixed(int64_t value, int64_t unit, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%0*lld", static_cast<long long>(value / unit), decimals,
                static_cast<long long>(value % unit));
  return buf;
}

}  // namespace

// Takes two decimal digits per byte from the low end: 14'200'000 in five bytes becomes 00 00 20 14
// 00. Digits that do not fit are dropped silently, so the field width has to suit the model's
// highest frequency.
std::vector<uint8_t> encodeBcd(int64_t value, int bytes) {
  std::vector<uint8_t> out;
  for (int i = 0; i < bytes; ++i) {
    int pair = static_cast<int>(value % 100);
    out.push_back(static_cast<uint8_t>((pair / 10) << 4 | (pair % 10)));
    value /= 100;
  }
  return out;
}

// Walks from the last byte, the most significant, so 00 00 20 14 00 gives 14'200'000. An empty
// span gives 0 rather than nullopt, which is why callers check the length themselves.
std::optional<int64_t> decodeBcd(std::span<const uint8_t> bytes) {
  int64_t value = 0;
  // The test comes before the decrement, so the body sees size-1 down to 0 and an unsigned index
  // never goes below zero inside it.
  for (size_t i = bytes.size(); i-- > 0;) {
    int hi = bytes[i] >> 4, lo = bytes[i] & 0x0F;
    if (hi > 9 || lo > 9) return std::nullopt;
    value = value * 100 + hi * 10 + lo;
  }
  return value;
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

// Runs at most once per radio, so it leaves the selection, scan, split and PTT flags at their
// initial values. Both VFOs start alike and every memory channel starts empty.
void Radio::adopt(uint8_t address) {
  model_ = modelFor(address);
  vfos_[0] = vfos_[1] = {model_->startHz, model_->startMode, kFilterNormal};
  memories_.assign(static_cast<size_t>(model_->channels), std::nullopt);
}

std::vector<uint8_t> Radio::hear(std::span<const uint8_t> f) {
  // Six bytes is the shortest frame: two preambles, to, from, command and end. The size test must
  // come first because the others index into the frame.
  if (f.size() < 6 || f[0] != kPreamble || f[1] != kPreamble || f.back() != kEnd) return {};
  uint8_t to = f[2], from = f[3], command = f[4];
  // This has to precede adoption, or a broadcast would give the radio the broadcast address as its
  // own.
  if (from != kController || to == kBroadcast || to == kController) return {};
  if (!model_) adopt(to);
  if (to != model_->address) return {};
  // The payload lies between the command and the end byte: an 11-byte frame carries 5 bytes, a
  // 6-byte one an empty span.
  return answer(command, f.subspan(5, f.size() - 6));
}

std::vector<uint8_t> Radio::answer(uint8_t command, std::span<const uint8_t> data) {
  const bool noData = data.empty();
  switch (command) {
    case kCmdReadBandEdges:
      if (!noData) return ack(false);
      return bandEdges();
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
      // Three bytes hold six digits, the same width writeOffset accepts, so a stored offset always
      // fits.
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
      // The length test short-circuits, so a write with stray data is refused before it touches a
      // channel.
      return ack(noData && memoryWrite());
    case kCmdMemoryToVfo:
      return ack(noData && memoryToVfo());
    case kCmdMemoryClear:
      return ack(noData && memoryClear());
    case kCmdWriteOffset:
      return ack(writeOffset(data));
    case kCmdScan:
      return ack(scan(data));
    case kCmdSplit:
      return split(data);
    case kCmdReadId:
      return readId(data);
    case kCmdSettings:
      return dataMode(data);
    case kCmdPtt:
      return transmit(data);
    case kCmdVfoFrequency:
      return otherVfoFrequency(data);
    case kCmdVfoMode:
      return otherVfoMode(data);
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

// The acknowledge code takes the command's place and no data follows, so the reply does not say
// which command it answers.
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
  // The per-run option wins over the model in both directions; only when it is unset does the
  // model decide.
  if (!options_.filterByte.value_or(model_->filterByte)) return {s.mode};
  return {s.mode, s.filter};
}

// The pointer leads into vfos_ or working_, so it goes stale as the current tuning once the VFO,
// the channel or memory mode changes. Fetch it afresh in each handler and test for nullptr.
Setting* Radio::shown() {
  if (!memoryMode_) return &vfos_[static_cast<size_t>(vfo_)];
  return working_ ? &*working_ : nullptr;
}

const Setting* Radio::shown() const {
  // The non-const overload changes nothing itself, so one body serves both and the result is
  // handed back as const.
  return const_cast<Radio*>(this)->shown();
}

void Radio::enterMemoryMode() {
  memoryMode_ = true;
  // This is a copy: later tuning leaves the stored channel alone until memoryWrite, and selecting
  // the channel again discards unsaved tuning. Channels count from 1, the vector from 0.
  working_ = memories_[static_cast<size_t>(channel_ - 1)];
}

bool Radio::dial(int64_t hz) {
  // The range is checked before any change, so a refused frequency leaves the tuning as it was.
  if (!model_ || !rangeOf(*model_, hz)) return false;
  if (Setting* s = shown()) {
    s->hz = hz;
  } else {
    // Tuning an empty channel fills the working copy; Memory Write then stores it.
    const Setting& vfo = vfos_[static_cast<size_t>(vfo_)];
    // An empty channel has no mode or filter of its own, so they come from the selected VFO; the
    // data mode starts at 0.
    working_ = Setting{hz, vfo.mode, vfo.filter};
  }
  return true;
}

bool Radio::hasMode(uint8_t mode) const {
  // Codes of 32 and above have no bit, so they are refused for every model.
  return model_ && (model_->modes & modeBit(mode)) != 0;
}

bool Radio::setModeFromBus(std::span<const uint8_t> data) {
  if (data.empty() || data.size() > 2) return false;
  if (data.size() == 1) return setMode(data[0], std::nullopt);
  // The R7000 takes SSB in the form it reports it.
  if (model_->address == kIcR7000 && data[0] == kModeFm && data[1] == kR7000SsbFilter) {
    const Setting* s = shown();
    // The reported pair does not say which sideband is meant: LSB stays LSB and USB stays USB,
    // while any other current mode turns into USB.
    const bool keepSideband = s && (s->mode == kModeLsb || s->mode == kModeUsb);
    // Filter 00 would fail modeAllowed, so no filter is passed and the present one is kept.
    return setMode(keepSideband ? s->mode : kModeUsb, std::nullopt);
  }
  return setMode(data[0], data[1]);
}

// A missing filter passes, meaning the present one is to stay; a given one must be 01 to 03.
bool Radio::modeAllowed(uint8_t mode, std::optional<uint8_t> filter) const {
  return hasMode(mode) && (!filter || (*filter >= kFilterNormal && *filter <= kFilterNarrower));
}

bool Radio::setMode(uint8_t mode, std::optional<uint8_t> filter) {
  if (!modeAllowed(mode, filter)) return false;
  Setting* s = shown();
  if (!s) return false;
  s->mode = mode;
  if (filter) s->filter = *filter;
  return true;
}

bool Radio::setFilter(uint8_t filter) {
  const Setting* s = shown();
  // Goes through setMode with the mode already shown, so the filter gets the same range check.
  return s && setMode(s->mode, filter);
}

bool Radio::setDataKey(bool on) {
  Setting* s = shown();
  if (!model_->newer || !s) return false;
  // The key reaches only data mode 1; modes 2 and 3 can be set through the bus handlers dataMode
  // and otherVfoMode.
  s->data = on ? 1 : 0;
  return true;
}

std::vector<uint8_t> Radio::frequencyBroadcast() const {
  const Setting* s = shown();
  return frame(kBroadcast, kCmdTransceiveFrequency, s ? frequencyField(s->hz) : noValueField());
}

std::vector<uint8_t> Radio::modeBroadcast() const {
  const Setting* s = shown();
  // There is no empty form of a mode field, so VFO A's setting stands in for an empty channel.
  return frame(kBroadcast, kCmdTransceiveMode, modeField(s ? *s : vfos_[0]));
}

bool Radio::setFrequency(std::span<const uint8_t> data) {
  // The width must match exactly: a model with five-byte fields refuses a four-byte frequency
  // instead of padding it.
  if (data.size() != static_cast<size_t>(fieldBytes())) return false;
  std::optional<int64_t> hz = decodeBcd(data);
  return hz && dial(*hz);
}

// With no data, this leaves memory mode and returns to the VFO last selected. Choosing a VFO or
// receiver also ends memory mode, but equalise and swap return early and leave it as it is.
bool Radio::selectVfo(std::span<const uint8_t> data) {
  if (data.size() > 1) return false;
  if (data.size() == 1) {
    const uint8_t which = data[0];
    const Model& m = *model_;
    if (which == kVfoA || which == kVfoB ||
        (m.mainSub && (which == kMainReceiver || which == kSubReceiver))) {
      // Main and sub are kept as the two VFOs: a controller reads back what it selected.
      vfo_ = which == kVfoB || which == kSubReceiver ? 1 : 0;
    } else if (m.newer && which == kVfoEqualise) {
      // 1 - vfo_ is the index of the other VFO, so the selected one is the source and the other is
      // overwritten.
      vfos_[static_cast<size_t>(1 - vfo_)] = vfos_[static_cast<size_t>(vfo_)];
      return true;
    } else if (m.newer && which == kVfoSwap) {
      // The contents change places while vfo_ stays, so the radio now shows what the other VFO
      // held.
      std::swap(vfos_[0], vfos_[1]);
      return true;
    } else {
      return false;
    }
  }
  memoryMode_ = false;
  return true;
}

bool Radio::selectMemory(std::span<const uint8_t> data) {
  // One byte below 100; today's radios take two, most significant first, from 100 up.
  if (data.size() > (model_->channels > 99 || model_->newer ? 2u : 1u)) return false;
  if (!data.empty()) {
    // decodeBcd wants the lowest pair first, so the two bytes are turned round: 01 05 on the bus
    // becomes 05 01 and decodes to channel 105.
    std::optional<int64_t> n =
        data.size() == 1 ? decodeBcd(data) : decodeBcd(std::array<uint8_t, 2>{data[1], data[0]});
    // Refusing here, before channel_ is assigned, keeps the index into memories_ within the
    // model's channels.
    if (!n || *n < 1 || *n > model_->channels) return false;
    channel_ = static_cast<int>(*n);
  }
  // Also reached without data, when the current channel is loaded afresh from memory.
  enterMemoryMode();
  return true;
}

bool Radio::memoryWrite() {
  const Setting* s = shown();
  if (scanning_ || !s) return false;
  // Stores whatever is shown: the selected VFO in VFO mode, the tuned working copy in memory mode.
  memories_[static_cast<size_t>(channel_ - 1)] = *s;
  return true;
}

bool Radio::memoryToVfo() {
  const std::optional<Setting>& m = memories_[static_cast<size_t>(channel_ - 1)];
  if (scanning_ || !m) return false;
  // Takes the stored channel, not the working copy, so tuning that was never written is lost here.
  vfos_[static_cast<size_t>(vfo_)] = *m;
  memoryMode_ = false;
  return true;
}

bool Radio::memoryClear() {
  if (scanning_) return false;
  memories_[static_cast<size_t>(channel_ - 1)].reset();
  // Without this the radio would go on showing the cleared channel from its working copy. In VFO
  // mode the copy is reloaded on the next entry anyway.
  if (memoryMode_) working_.reset();
  return true;
}

bool Radio::writeOffset(std::span<const uint8_t> data) {
  if (data.size() != 3) return false;
  std::optional<int64_t> units = decodeBcd(data);
  if (!units) return false;
  // Counted in 100 Hz steps: 00 60 00 decodes to 6000, which is 600 kHz.
  offsetUnits_ = *units;
  return true;
}

bool Radio::scan(std::span<const uint8_t> data) {
  if (data.size() != 1 || data[0] > 0x01) return false;
  // Only a flag: no frequency moves, but memory write, memory to VFO and memory clear are refused
  // while it is set.
  scanning_ = data[0] == 0x01;
  return true;
}

std::vector<uint8_t> Radio::bandEdges() {
  if (options_.bandEdges == BandEdges::kSilent) return {};
  if (options_.bandEdges == BandEdges::kRefuse) return ack(false);
  // A radio with several bands answers the edges of the one it is tuned to.
  const Setting* s = shown();
  const Range* r = s ? rangeOf(*model_, s->hz) : nullptr;
  // An empty channel, or a frequency outside the coverage, falls back to the first range, so a
  // model needs at least one.
  if (!r) r = &model_->ranges.front();
  std::vector<uint8_t> edges = frequencyField(r->lowerHz);
  edges.push_back(kEdgeSeparator);
  std::vector<uint8_t> upper = frequencyField(r->upperHz);
  edges.insert(edges.end(), upper.begin(), upper.end());
  // With five-byte fields the payload is 5 + 1 + 5 = 11 bytes, and the frame 17.
  return frame(kController, kCmdReadBandEdges, edges);
}

std::vector<uint8_t> Radio::split(std::span<const uint8_t> data) {
  if (!model_->newer || data.size() > 1) return ack(false);
  if (data.empty()) {
    const uint8_t on = split_ ? 0x01 : 0x00;
    // The span points at a local byte; frame copies it into the reply before it goes out of scope.
    return frame(kController, kCmdSplit, std::span(&on, 1));
  }
  if (data[0] > 0x01) return ack(false);
  split_ = data[0] == 0x01;
  return ack(true);
}

std::vector<uint8_t> Radio::readId(std::span<const uint8_t> data) {
  if (!model_->newer || data.size() != 1 || data[0] != kSubReadId) return ack(false);
  // The identity reported is the bus address, so a radio at 94 answers the sub-command followed by
  // 94.
  const std::array<uint8_t, 2> id{kSubReadId, model_->address};
  return frame(kController, kCmdReadId, id);
}

// The length selects the action: the sub-command alone reads, a second byte sets the data mode,
// and a third sets the filter too.
std::vector<uint8_t> Radio::dataMode(std::span<const uint8_t> data) {
  if (!model_->newer || data.empty() || data[0] != kSubDataMode || data.size() > 3)
    return ack(false);
  Setting* s = shown();
  if (!s) return ack(false);
  if (data.size() == 1) {
    const std::array<uint8_t, 3> reply{kSubDataMode, s->data, s->filter};
    return frame(kController, kCmdSettings, reply);
  }
  const std::optional<uint8_t> filter =
      data.size() == 3 ? std::optional<uint8_t>(data[2]) : std::nullopt;
  // Both values are checked before either is stored, so a refused command changes nothing.
  if (data[1] > kHighestDataMode || !modeAllowed(s->mode, filter)) return ack(false);
  s->data = data[1];
  if (filter) s->filter = *filter;
  return ack(true);
}

std::vector<uint8_t> Radio::transmit(std::span<const uint8_t> data) {
  if (!model_->transmits || data.empty() || data[0] != kSubPtt || data.size() > 2)
    return ack(false);
  if (data.size() == 1) {
    const std::array<uint8_t, 2> reply{kSubPtt, static_cast<uint8_t>(ptt_ ? 0x01 : 0x00)};
    return frame(kController, kCmdPtt, reply);
  }
  if (data[1] > 0x01) return ack(false);
  // Keying only sets the flag; the tuned frequency is not checked against any transmit limit.
  ptt_ = data[1] == 0x01;
  return ack(true);
}

// "Selected" follows shown(), so in memory mode it is the channel's working copy, or nullptr when
// empty. "Unselected" is the other VFO even in memory mode.
Setting* Radio::vfoBySelector(uint8_t selector) {
  if (selector == kSelectedVfo) return shown();
  if (selector == kUnselectedVfo) return &vfos_[static_cast<size_t>(1 - vfo_)];
  return nullptr;
}

std::vector<uint8_t> Radio::otherVfoFrequency(std::span<const uint8_t> data) {
  if (!model_->newer || data.empty()) return ack(false);
  // Unlike dial, an empty channel is refused here and not filled with a new setting.
  Setting* s = vfoBySelector(data[0]);
  if (!s) return ack(false);
  if (data.size() == 1) {
    std::vector<uint8_t> reply{data[0]};
    const std::vector<uint8_t> field = frequencyField(s->hz);
    reply.insert(reply.end(), field.begin(), field.end());
    return frame(kController, kCmdVfoFrequency, reply);
  }
  if (data.size() != 1 + static_cast<size_t>(fieldBytes())) return ack(false);
  const std::optional<int64_t> hz = decodeBcd(data.subspan(1));
  // Writes bypass dial, which tunes only what is shown, so the coverage check is repeated here.
  if (!hz || !rangeOf(*model_, *hz)) return ack(false);
  s->hz = *hz;
  return ack(true);
}

std::vector<uint8_t> Radio::otherVfoMode(std::span<const uint8_t> data) {
  if (!model_->newer || data.empty() || data.size() > 4) return ack(false);
  Setting* s = vfoBySelector(data[0]);
  if (!s) return ack(false);
  if (data.size() == 1) {
    const std::array<uint8_t, 4> reply{data[0], s->mode, s->data, s->filter};
    return frame(kController, kCmdVfoMode, reply);
  }
  // Mode, then optionally the data mode and the filter.
  const std::optional<uint8_t> filter =
      data.size() == 4 ? std::optional<uint8_t>(data[3]) : std::nullopt;
  // All fields are checked before the first is stored. Data 00 01 01 02 sets the selected side to
  // mode 01, data mode 1 and filter 02; with shorter data, the fields left out keep their values.
  if (!modeAllowed(data[1], filter) || (data.size() >= 3 && data[2] > kHighestDataMode))
    return ack(false);
  s->mode = data[1];
  if (data.size() >= 3) s->data = data[2];
  if (filter) s->filter = *filter;
  return ack(true);
}

std::string Radio::summary() const {
  // Without a model there is no address or name to print, so the line stops here.
  if (!model_) return "address=auto";
  char addr[8];
  std::snprintf(addr, sizeof addr, "%02X", model_->address);
  const Setting* s = shown();
  std::string line = std::string("address=") + addr + " model=" + std::string(model_->name) +
                     " vfo=" + (vfo_ == 0 ? "A" : "B");
  line += " frequency=" + (s ? formatFixed(s->hz, kMHz, 6) : std::string("none"));
  // Both an empty channel and a code without a name end up as nullptr, which is printed as "none".
  const char* mode = s ? modeName(s->mode) : nullptr;
  line += std::string(" mode=") + (mode ? mode : "none");
  line += std::string(" filter=") + filterName(s ? s->filter : kFilterNormal);
  // 10'000 steps of 100 Hz make 1 MHz, so 6000 prints as 0.6000.
  line += " offset=" + formatFixed(offsetUnits_, 10'000, 4);
  line += std::string(" memory=") + (memoryMode_ ? "on" : "off");
  line += " channel=" + std::to_string(channel_);
  line += std::string(" scan=") + (scanning_ ? "on" : "off");
  line += std::string(" split=") + (split_ ? "on" : "off");
  line += std::string(" ptt=") + (ptt_ ? "on" : "off");
  line += std::string(" data=") + (s && s->data ? std::to_string(s->data) : "off");
  line += " vfoa=" + formatFixed(vfos_[0].hz, kMHz, 6);
  line += " vfob=" + formatFixed(vfos_[1].hz, kMHz, 6);
  return line;
}

}  // namespace simradio
