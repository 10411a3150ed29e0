#pragma once
// One record per radio model, data only. Everything that depends on the model (the radio menu,
// the configuration file's radio number, frame field widths, frequency entry, band edges and
// tuning limits, memory channels, mode labels, the identity rig sharing gives its clients, the
// simulated radio) reads these records through generic code, as Hamlib's generic ICOM code
// reads its model files. No state and no context: tools use this header as it is.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillon {

// Both ends belong to the range.
struct FrequencyRange {
  int64_t lowerHz;
  int64_t upperHz;
};

struct ModelMode {
  uint8_t code;                 // mode byte on the bus
  std::string_view label;       // shown in the six-column mode field; five or six characters
  std::string_view hamlibName;  // the name Hamlib's rigctl gives the mode
};

struct RadioModel {
  const char* name;                          // as the radio menu and the main menu's title show it
  uint8_t address;                           // default CI-V address
  int frequencyBytes;                        // packed-decimal bytes of a frequency field on the bus
  bool entryInKhz;                           // frequencies are typed in kHz instead of MHz
  std::span<const FrequencyRange> coverage;  // receive ranges, lowest first, not overlapping
  int firstChannel;                          // memory channels the channel keys cover
  int lastChannel;
  std::span<const ModelMode> modes;
  bool transmits;  // a transceiver, not a receiver
  bool civPtt;     // keys the transmitter on a CI-V command
  bool echoes;     // its usual interface echoes the controller's frames
  int hamlibModel;
  bool dataMode;  // has a data mode beside the voice modes (1A 06), as Hamlib's PKT modes use
};

// The radio menu lists the first kCatalogSize records, in the order of their numbers there and
// in the configuration file; the records after them are chosen by QUILLON_RADIO only.
inline constexpr int kCatalogSize = 13;
std::span<const RadioModel> radioModels();

// The first record with this address (the catalog's come first), nullptr when none has it.
const RadioModel* findModelByAddress(uint8_t address);
// The first record whose name matches, case and hyphens aside: "IC-7300", "ic7300", "IC-275A/E/H",
// "IC-275A" and "IC-275" all match; the menu's leading asterisk is no part of the match.
const RadioModel* findModelByName(std::string_view name);

// The radio a text names: a model name as findModelByName takes it, or a CI-V address in hex
// ("94", "0x94", "94h"); none for anything else, and for the addresses no radio can have (00, the
// broadcast; E0, the controller's own; FA to FF, the bytes that frame the bus's messages).
std::optional<uint8_t> radioAddressFromText(std::string_view text);

// An address no record has: 5-byte fields, MHz entry, all a 5-byte field can carry.
const RadioModel& unlistedModel();
// The record of that address, or the unlisted model.
const RadioModel& modelFor(uint8_t address);

// The range of the coverage holding f Hz, nullptr when none does.
const FrequencyRange* rangeHolding(const RadioModel& model, int64_t hz);
// The model's mode with this code, nullptr when it has none.
const ModelMode* modeOf(const RadioModel& model, uint8_t code);

}  // namespace quillon
