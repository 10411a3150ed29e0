/*
 * Gives the menu's rows as a fixed-size view of the model records and makes an address current.
 * The address and its reply signatures change together, since reception matches frames against
 * both.
 */
#include "radiolink/radio_catalog.hpp"

#include "radiolink/frames.hpp"

namespace quillon {

std::span<const RadioModel, kCatalogSize> radioCatalog() {
  return radioModels().first<kCatalogSize>();
}

int catalogNumberFor(uint8_t address) {
  // Entries 8 and 9 share 1Ch: the first one stands for both.
  const auto rows = radioCatalog();
  for (int n = 1; n <= kCatalogSize; ++n) {
    if (rows[n - 1].address == address) return n;
  }
  return 0;
}

std::string radioNameFor(uint8_t address) {
  const RadioModel* m = findModelByAddress(address);
  return m ? m->name : std::string();
}

void selectRadio(Context& ctx, uint8_t address) {
  switchRadioAddress(ctx, address);
  // An address without a record takes the unlisted model's unit, MHz.
  ctx.radio.entryInKhz = modelFor(address).entryInKhz;
}

void switchRadioAddress(Context& ctx, uint8_t address) {
  ctx.radio.address = address;
  ctx.radio.signatures = civ::buildReplySignatures(address);
}

}  // namespace quillon
