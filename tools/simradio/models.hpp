#pragma once
// The radios the simulator can play: the program's own model records (coverage, modes, field
// width, channels, PTT, echo), with what only the simulation needs beside them (where it is
// tuned when switched on, whether mode replies carry a filter byte, which commands of today's
// CI-V set it has).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "radiolink/radio_models.hpp"

namespace simradio {

using Range = quillon::FrequencyRange;

// How a radio takes a band-edge read (02).
enum class BandEdges { kAnswer, kRefuse, kSilent };

struct Model {
  const quillon::RadioModel* record;
  uint8_t address;
  std::string_view name;          // the record's, without the radio menu's asterisk
  std::span<const Range> ranges;  // what it receives; the gaps between ranges it refuses
  int64_t startHz;
  uint8_t startMode;
  uint32_t modes;      // bit n set: the radio has mode code n
  int frequencyBytes;  // packed-decimal bytes of a frequency field
  bool filterByte;     // mode replies carry a filter byte after the mode
  int channels;        // memory channels 1 to this
  // The command set of today's radios: split 0F, Read ID 19 00, data mode 1A 06, the selected
  // and unselected VFO 25 and 26, VFO equalise and swap 07 A0/B0.
  bool newer;
  bool transmits;  // PTT 1C 00
  bool mainSub;    // 07 D0/D1: a main and a sub receiver
  bool echo;       // the port it is used on echoes the controller's bytes
};

constexpr uint32_t modeBit(uint8_t mode) {
  return mode < 32 ? uint32_t{1} << mode : 0;
}

// The model at this bus address; an address no model has gets a generic HF radio.
Model modelFor(uint8_t address);
// The model of this name ("IC-7300", any case).
std::optional<Model> modelNamed(std::string_view name);

inline constexpr uint8_t kModeWfm = 0x06, kModeCwR = 0x07, kModeRttyR = 0x08, kModePsk = 0x12,
                         kModePskR = 0x13, kModeDv = 0x17;

// The mode's name ("CW-R"), nullptr for a code no model has.
const char* modeName(uint8_t mode);
std::optional<uint8_t> modeCode(std::string_view name);

// The range that holds hz, if any.
const Range* rangeOf(const Model& m, int64_t hz);

}  // namespace simradio
