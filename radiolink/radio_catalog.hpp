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
};

inline constexpr int kCatalogSize = 13;
const std::array<RadioModel, kCatalogSize>& radioCatalog();
// Number (1 to 13) of the first entry with this address, 0 when none has it.
int catalogNumberFor(uint8_t address);
// Name of that entry, empty when none.
std::string radioNameFor(uint8_t address);

// Makes the address current: entry unit (kHz exactly for 04h) and reply signatures follow.
void selectRadio(Context& ctx, uint8_t address);
// Makes the address current for the reception side only (MemoryBook recall): the entry unit is
// left as it was.
void switchRadioAddress(Context& ctx, uint8_t address);

}  // namespace quillon
