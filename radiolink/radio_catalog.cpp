#include "radiolink/radio_catalog.hpp"

#include "radiolink/frames.hpp"

namespace quillon {

namespace {

// Menu order, which is also the number the configuration file stores. The leading asterisk is
// part of the shown name.
constexpr std::array<RadioModel, kCatalogSize> kCatalog = {{
    {"IC-275A/E/H", 0x10},
    {"IC-375A", 0x12},
    {"IC-475A/E/H", 0x14},
    {"IC-575A/E/H", 0x16},
    {"IC-735", 0x04},
    {"IC-761", 0x1E},
    {"IC-R7000", 0x08},
    {"*IC-751A", 0x1C},
    {"*IC-751", 0x1C},
    {"*IC-271A/E/H", 0x20},
    {"*IC-471A/E/H", 0x22},
    {"*IC-1271A/E", 0x24},
    {"*IC-R71A/E/D", 0x1A},
}};

}  // namespace

const std::array<RadioModel, kCatalogSize>& radioCatalog() {
  return kCatalog;
}

int catalogNumberFor(uint8_t address) {
  // Entries 8 and 9 share 1Ch: the first one stands for both.
  for (int n = 1; n <= kCatalogSize; ++n) {
    if (kCatalog[n - 1].address == address) return n;
  }
  return 0;
}

std::string radioNameFor(uint8_t address) {
  const int n = catalogNumberFor(address);
  return n == 0 ? std::string() : kCatalog[n - 1].name;
}

void selectRadio(Context& ctx, uint8_t address) {
  switchRadioAddress(ctx, address);
  ctx.radio.entryInKhz = address == civ::kShortFieldAddress;
}

void switchRadioAddress(Context& ctx, uint8_t address) {
  ctx.radio.address = address;
  ctx.radio.signatures = civ::buildReplySignatures(address);
}

}  // namespace quillon
