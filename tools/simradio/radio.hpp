#pragma once
// The simulated radio itself: the model it plays, its state, and its answers to the frames it
// hears. No I/O and no clock: the simulator decides when the answers go on the bus.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/simradio/models.hpp"

namespace simradio {

inline constexpr uint8_t kFilterNormal = 0x01;
inline constexpr uint8_t kFilterNarrow = 0x02;
inline constexpr uint8_t kFilterNarrower = 0x03;

// How the radio departs from its model, chosen per run.
struct RadioOptions {
  // Mode replies with the filter byte or without it; nullopt: as the model does.
  std::optional<bool> filterByte;
  // An empty channel's frequency as a whole field of FF bytes instead of a single FF.
  bool fullEmptyField = false;
  // How a band-edge read is taken.
  BandEdges bandEdges = BandEdges::kAnswer;
};

// What a VFO or a memory channel holds.
struct Setting {
  int64_t hz;
  uint8_t mode;
  uint8_t filter;
  uint8_t data = 0;  // data mode 00 off, 01 to 03 D1 to D3
};

class Radio {
 public:
  // No address: the radio takes the address of the first frame the controller sends to a
  // station.
  explicit Radio(std::optional<uint8_t> address, RadioOptions options = {});

  bool hasAddress() const { return model_.has_value(); }
  uint8_t address() const { return model_->address; }
  const Model& model() const { return *model_; }

  // The radio's answer to a complete frame heard on the bus; empty when it keeps quiet.
  std::vector<uint8_t> hear(std::span<const uint8_t> frame);

  // The front panel. Both need an address.
  bool dial(int64_t hz);  // false outside the band edges
  bool setMode(uint8_t mode, std::optional<uint8_t> filter);
  bool setFilter(uint8_t filter);
  // The DATA key of a newer model: data mode 1 or off; announced by no broadcast.
  bool setDataKey(bool on);
  // Whether the model has this mode code.
  bool hasMode(uint8_t mode) const;

  // Transceive broadcasts (to address 00) of the frequency and the mode now shown.
  std::vector<uint8_t> frequencyBroadcast() const;
  std::vector<uint8_t> modeBroadcast() const;

  bool ptt() const { return ptt_; }

  // One line: address, model, vfo, frequency, mode, offset, memory mode, channel, scan, then
  // split, PTT and both VFOs' frequencies.
  std::string summary() const;

 private:
  std::vector<uint8_t> answer(uint8_t command, std::span<const uint8_t> data);
  std::vector<uint8_t> frame(uint8_t to, uint8_t command, std::span<const uint8_t> data) const;
  std::vector<uint8_t> ack(bool accepted) const;
  int fieldBytes() const;
  std::vector<uint8_t> frequencyField(int64_t hz) const;
  std::vector<uint8_t> noValueField() const;
  std::vector<uint8_t> modeField(const Setting& s) const;
  void adopt(uint8_t address);
  bool setModeFromBus(std::span<const uint8_t> data);

  // What the radio is tuned to: the selected VFO, or in memory mode the selected channel as
  // tuned since it was selected (nullptr for an empty channel).
  Setting* shown();
  const Setting* shown() const;
  void enterMemoryMode();

  bool setFrequency(std::span<const uint8_t> data);
  bool selectVfo(std::span<const uint8_t> data);
  bool selectMemory(std::span<const uint8_t> data);
  bool memoryWrite();
  bool memoryToVfo();
  bool memoryClear();
  bool writeOffset(std::span<const uint8_t> data);
  bool scan(std::span<const uint8_t> data);
  std::vector<uint8_t> bandEdges();
  std::vector<uint8_t> split(std::span<const uint8_t> data);
  std::vector<uint8_t> readId(std::span<const uint8_t> data);
  std::vector<uint8_t> dataMode(std::span<const uint8_t> data);
  std::vector<uint8_t> transmit(std::span<const uint8_t> data);
  // 25 and 26: the selected (00) or unselected (01) VFO's frequency or mode.
  std::vector<uint8_t> otherVfoFrequency(std::span<const uint8_t> data);
  std::vector<uint8_t> otherVfoMode(std::span<const uint8_t> data);
  Setting* vfoBySelector(uint8_t selector);
  bool modeAllowed(uint8_t mode, std::optional<uint8_t> filter) const;

  RadioOptions options_;
  std::optional<Model> model_;
  std::array<Setting, 2> vfos_{};
  int vfo_ = 0;
  bool memoryMode_ = false;
  int channel_ = 1;
  std::vector<std::optional<Setting>> memories_;
  std::optional<Setting> working_;
  int64_t offsetUnits_ = 0;  // 100 Hz
  bool scanning_ = false;
  bool split_ = false;
  bool ptt_ = false;
};

// Packed BCD, lowest digit pair first. decodeBcd gives nullopt for a nibble above 9.
std::vector<uint8_t> encodeBcd(int64_t value, int bytes);
std::optional<int64_t> decodeBcd(std::span<const uint8_t> bytes);
// "normal", "narrow" or "narrower" for filter 01 to 03.
const char* filterName(uint8_t filter);

}  // namespace simradio
