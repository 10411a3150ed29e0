#pragma once
// The thirteen radio models and making one of them current.

#include <array>
#include <cstdint>
#include <string>

#include "core/context.hpp"

namespace quillon {

struct RadioModel {
  const char* name;
  uint8_t address;
  int frequencyBytes;  // packed-decimal bytes of a frequency field on the bus
  bool entryInKhz;     // frequencies are typed in kHz instead of MHz
};

inline constexpr int kCatalogSize = 13;
const std::array<RadioModel, kCatalogSize>& radioCatalog();
// Number (1 to 13) of the first entry with this address, 0 when none has it.
int catalogNumberFor(uint8_t address);
// Name of that entry, empty when none.
std::string radioNameFor(uint8_t address);
// That entry; an address no entry has (a hand-edited MemoryBook entry) gets 5-byte fields and
// MHz entry, as most radios.
const RadioModel& modelFor(uint8_t address);

// Makes the address current: the entry unit and the reply signatures follow.
void selectRadio(Context& ctx, uint8_t address);
// Makes the address current for the reception side only (MemoryBook recall): the entry unit is
// left as it was.
void switchRadioAddress(Context& ctx, uint8_t address);

}  // namespace quillon
