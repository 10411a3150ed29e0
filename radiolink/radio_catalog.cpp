#include "radiolink/radio_catalog.hpp"

#include "radiolink/frames.hpp"

namespace quillon {

namespace {

// Menu order, which is also the number the configuration file stores. The leading asterisk is
// part of the shown name.
constexpr std::array<RadioModel, kCatalogSize> kCatalog = {{
    {"IC-275A/E/H", 0x10, 5, false},
    {"IC-375A", 0x12, 5, false},
    {"IC-475A/E/H", 0x14, 5, false},
    {"IC-575A/E/H", 0x16, 5, false},
    {"IC-735", 0x04, 4, true},
    {"IC-761", 0x1E, 5, false},
    {"IC-R7000", 0x08, 5, false},
    {"*IC-751A", 0x1C, 5, false},
    {"*IC-751", 0x1C, 5, false},
    {"*IC-271A/E/H", 0x20, 5, false},
    {"*IC-471A/E/H", 0x22, 5, false},
    {"*IC-1271A/E", 0x24, 5, false},
    {"*IC-R71A/E/D", 0x1A, 5, false},
}};

constexpr RadioModel kUnlistedModel = {"", 0, 5, false};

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

const RadioModel& modelFor(uint8_t address) {
  const int n = catalogNumberFor(address);
  return n == 0 ? kUnlistedModel : kCatalog[n - 1];
}

void selectRadio(Context& ctx, uint8_t address) {
  switchRadioAddress(ctx, address);
  ctx.radio.entryInKhz = modelFor(address).entryInKhz;
}

void switchRadioAddress(Context& ctx, uint8_t address) {
  ctx.radio.address = address;
  ctx.radio.signatures = civ::buildReplySignatures(address);
}

}  // namespace quillon
