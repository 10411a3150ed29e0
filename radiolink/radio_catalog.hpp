#pragma once
// The radio menu's catalog of models, and making a radio current.

#include <cstdint>
#include <span>
#include <string>

#include "core/context.hpp"
#include "radiolink/radio_models.hpp"

namespace quillon {

// The radio menu's rows: the first records of the models, numbered from 1.
std::span<const RadioModel, kCatalogSize> radioCatalog();
// Number (1 to 13) of the first row with this address, 0 when none has it.
int catalogNumberFor(uint8_t address);
// Name of the first record with this address (a row, or a model beyond them), empty when none.
std::string radioNameFor(uint8_t address);

// Makes the address current: the entry unit and the reply signatures follow.
void selectRadio(Context& ctx, uint8_t address);
// Makes the address current for the reception side only (MemoryBook recall): the entry unit is
// left as it was.
void switchRadioAddress(Context& ctx, uint8_t address);

}  // namespace quillon
