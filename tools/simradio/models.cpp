/*
 * Joins two tables on the bus address to build the Model a simulated radio plays: the program's
 * own record and the simulation-only values kept here. modelFor does the join and falls back to a
 * generic HF radio when either side lacks the address. modelNamed only turns a name into an
 * address and takes the same path. The mode table is searched both ways, code to name and name to
 * code. A Model keeps a pointer to its record, so the record has to outlive it.
 */
#include "tools/simradio/models.hpp"

#include <array>
#include <cctype>
#include <string>

#include "radiolink/frames.hpp"

namespace simradio {

using namespace quillon::civ;

namespace {

constexpr int64_t kMHz = 1'000'000;

// What the records do not say: where the radio is tuned when switched on, whether its mode
// replies carry a filter byte (the IC-735's do not), and which commands beyond the catalog's
// it has.
struct Simulated {
  uint8_t address;
  int64_t startHz;
  uint8_t startMode;
  bool filterByte;
  bool newer;
  bool mainSub;
};

// The start frequency and mode are not checked against the record's coverage and modes, so a new
// row has to be chosen to fit them.
constexpr Simulated kSimulated[] = {
    {0x04, 14'200'000, kModeUsb, false, false, false},  // IC-735
    {0x08, 145 * kMHz, kModeFm, true, false, false},    // IC-R7000
    {0x10, 145 * kMHz, kModeFm, true, false, false},    // IC-275
    {0x12, 223'500'000, kModeFm, true, false, false},   // IC-375
    {0x14, 435 * kMHz, kModeFm, true, false, false},    // IC-475
    {0x16, 50'100'000, kModeUsb, true, false, false},   // IC-575
    {0x1A, 14'200'000, kModeUsb, true, false, false},   // IC-R71
    {0x1C, 14'200'000, kModeUsb, true, false, false},   // IC-751A
    {0x1E, 14'200'000, kModeUsb, true, false, false},   // IC-761
    {0x20, 145 * kMHz, kModeFm, true, false, false},    // IC-271
    {0x22, 435 * kMHz, kModeFm, true, false, false},    // IC-471
    {0x24, 1270 * kMHz, kModeFm, true, false, false},   // IC-1271
    {0x94, 14'200'000, kModeUsb, true, true, false},    // IC-7300
    {0xA4, 14'200'000, kModeUsb, true, true, false},    // IC-705
    {0xA2, 145 * kMHz, kModeFm, true, true, true},      // IC-9700
    {0x98, 14'200'000, kModeUsb, true, true, true},     // IC-7610
    {0x88, 14'200'000, kModeUsb, true, true, false},    // IC-7100
    {0x96, 145 * kMHz, kModeFm, true, true, false},     // IC-R8600
};

// An address no record has plays an HF radio of the catalog's kind.
constexpr uint8_t kGenericAddress = 0x1C;

struct ModeName {
  uint8_t code;
  const char* name;
};
// Names stay in upper case because modeCode compares them with upper-cased input.
constexpr ModeName kModeNames[] = {
    {kModeLsb, "LSB"},      {kModeUsb, "USB"}, {kModeAm, "AM"},      {kModeCw, "CW"},
    {kModeRtty, "RTTY"},    {kModeFm, "FM"},   {kModeWfm, "WFM"},    {kModeCwR, "CW-R"},
    {kModeRttyR, "RTTY-R"}, {kModePsk, "PSK"}, {kModePskR, "PSK-R"}, {kModeDv, "DV"},
};

std::string upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const Simulated* simulated(uint8_t address) {
  for (const Simulated& s : kSimulated)
    if (s.address == address) return &s;
  return nullptr;
}

Model fromRecord(const quillon::RadioModel& record, const Simulated& sim) {
  uint32_t modes = 0;
  // Code 06 sets bit 6 (0x40) and code 17 hex sets bit 23; a code of 32 or more adds nothing.
  for (const quillon::ModelMode& m : record.modes) modes |= modeBit(m.code);
  std::string_view name = record.name;
  if (name.starts_with('*')) name.remove_prefix(1);
  // The values are positional and must follow Model's member order; newer, transmits, mainSub and
  // echo are adjacent bools, so a swap among them would still compile.
  return {&record,        record.address,     name,      record.coverage,
          sim.startHz,    sim.startMode,      modes,     record.frequencyBytes,
          sim.filterByte, record.lastChannel, sim.newer, record.civPtt,
          sim.mainSub,    record.echoes};
}

}  // namespace

Model modelFor(uint8_t address) {
  const quillon::RadioModel* record = quillon::findModelByAddress(address);
  const Simulated* sim = simulated(address);
  if (record && sim) return fromRecord(*record, *sim);
  // Both results are dereferenced unchecked, so the generic address has to stay in the catalog and
  // in kSimulated.
  Model generic =
      fromRecord(*quillon::findModelByAddress(kGenericAddress), *simulated(kGenericAddress));
  // Only address and name are replaced; record still points at the generic radio, so rangeOf uses
  // its coverage.
  generic.address = address;
  generic.name = "unknown";
  return generic;
}

std::optional<Model> modelNamed(std::string_view name) {
  const quillon::RadioModel* record = quillon::findModelByName(name);
  if (!record) return std::nullopt;
  // A named record without a row in kSimulated comes back as the generic "unknown" model at that
  // record's address.
  return modelFor(record->address);
}

const char* modeName(uint8_t mode) {
  for (const ModeName& m : kModeNames)
    if (m.code == mode) return m.name;
  return nullptr;
}

// The match is exact after upper-casing: "cw-r" finds CW-R, "cwr" finds nothing.
std::optional<uint8_t> modeCode(std::string_view name) {
  const std::string wanted = upper(name);
  for (const ModeName& m : kModeNames)
    if (wanted == m.name) return m.code;
  return std::nullopt;
}

const Range* rangeOf(const Model& m, int64_t hz) {
  return quillon::rangeHolding(*m.record, hz);
}

}  // namespace simradio
