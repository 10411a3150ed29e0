/*
 * Holds the model records as constant tables and searches them by address, name, mode code and
 * frequency. Records refer to the mode and range tables through spans; all of it has static life,
 * so returned pointers and references stay valid for the whole run. Searches stop at the first
 * match, so the order of records decides between equal addresses. Typed text becomes an address in
 * radioAddressFromText, names before hex, and modelFor turns an address into a record or the
 * fallback.
 */
#include "radiolink/radio_models.hpp"

#include <array>
#include <cctype>
#include <string>

namespace quillon {

namespace {

constexpr int64_t kMHz = 1'000'000;

// The labels of codes 00 to 05 are the function keys' own; the others fit the mode field.
constexpr ModelMode kLsb{0x00, " LSB ", "LSB"};
constexpr ModelMode kUsb{0x01, " USB ", "USB"};
constexpr ModelMode kAm{0x02, " A M ", "AM"};
constexpr ModelMode kCw{0x03, " C W ", "CW"};
constexpr ModelMode kRtty{0x04, " RTTY", "RTTY"};
constexpr ModelMode kFm{0x05, " F M ", "FM"};
// Codes 06 and 07 carry the VFO labels in kModeTable. decodeModeText asks the model first for
// codes above 05, so 07 shows CW-R on a model listing kCwR and VFO B on one that does not.
constexpr ModelMode kWfm{0x06, " WFM ", "WFM"};
constexpr ModelMode kCwR{0x07, " CW-R", "CWR"};
constexpr ModelMode kRttyR{0x08, "RTTY-R", "RTTYR"};
constexpr ModelMode kPsk{0x12, " PSK ", "PSK"};
constexpr ModelMode kPskR{0x13, "PSK-R", "PSKR"};
constexpr ModelMode kDv{0x17, " D V ", "D-STAR"};

// Mode sets as rig-control libraries list them.
constexpr ModelMode kSixModes[] = {kLsb, kUsb, kAm, kCw, kRtty, kFm};
// modeOf gives nullptr for 04 here, yet a report of 04 still shows RTTY: decodeModeText asks the
// model only above 05.
constexpr ModelMode kIc735Modes[] = {kLsb, kUsb, kAm, kCw, kFm};
constexpr ModelMode kVhfModes[] = {kLsb, kUsb, kCw, kFm};
constexpr ModelMode kR7000Modes[] = {kLsb, kUsb, kAm, kFm, kWfm};
constexpr ModelMode kIc7300Modes[] = {kLsb, kUsb, kAm, kCw, kRtty, kFm, kCwR, kRttyR};
constexpr ModelMode kIc705Modes[] = {kLsb, kUsb, kAm, kCw, kRtty, kFm, kWfm, kCwR, kRttyR, kDv};
constexpr ModelMode kIc9700Modes[] = {kLsb, kUsb, kAm, kCw, kRtty, kFm, kCwR, kRttyR, kDv};
constexpr ModelMode kIc7610Modes[] = {kLsb, kUsb, kAm, kCw, kRtty, kFm, kCwR, kRttyR, kPsk, kPskR};
constexpr ModelMode kR8600Modes[] = {kLsb, kUsb, kAm, kCw, kRtty, kFm, kWfm, kCwR, kRttyR, kDv};

constexpr FrequencyRange kHf[] = {{100'000, 30 * kMHz}};
constexpr FrequencyRange kTwoMetres[] = {{144 * kMHz, 148 * kMHz}};
constexpr FrequencyRange k220[] = {{220 * kMHz, 225 * kMHz}};
constexpr FrequencyRange k430[] = {{430 * kMHz, 450 * kMHz}};
constexpr FrequencyRange k28To54[] = {{28 * kMHz, 54 * kMHz}};
constexpr FrequencyRange k1240[] = {{1240 * kMHz, 1300 * kMHz}};
// Two ranges with a gap: 1010 MHz lies in neither, so rangeHolding gives nullptr for it.
constexpr FrequencyRange kR7000[] = {{25 * kMHz, 1000 * kMHz}, {1025 * kMHz, 2000 * kMHz}};
constexpr FrequencyRange kIc7300[] = {{30'000, 74'800'000}};
// Both ends count, so the first range stops one hertz short to leave 200 MHz itself out.
constexpr FrequencyRange kIc705[] = {{30'000, 199'999'999}, {400 * kMHz, 470 * kMHz}};
constexpr FrequencyRange kIc9700[] = {
    {144 * kMHz, 148 * kMHz}, {430 * kMHz, 450 * kMHz}, {1240 * kMHz, 1300 * kMHz}};
constexpr FrequencyRange kIc7610[] = {{30'000, 60 * kMHz}};
constexpr FrequencyRange kR8600[] = {{10'000, 3000 * kMHz}};
// Ten digits of hertz.
constexpr FrequencyRange kAll5Byte[] = {{0, 9'999'999'999}};

// The first thirteen are the radio menu's rows in its order, which is also the number the
// configuration file stores; the leading asterisk is part of the shown name. Hamlib numbers as
// its include/hamlib/riglist.h defines them.
constexpr RadioModel kModels[] = {
    {"IC-275A/E/H", 0x10, 5, false, kTwoMetres, 1, 12, kVhfModes, true, false, true, 3004, false},
    {"IC-375A", 0x12, 5, false, k220, 1, 12, kVhfModes, true, false, true, 3005, false},
    {"IC-475A/E/H", 0x14, 5, false, k430, 1, 12, kVhfModes, true, false, true, 3007, false},
    {"IC-575A/E/H", 0x16, 5, false, k28To54, 1, 12, kVhfModes, true, false, true, 3008, false},
    {"IC-735", 0x04, 4, true, kHf, 1, 12, kIc735Modes, true, false, true, 3019, false},
    {"IC-761", 0x1E, 5, false, kHf, 1, 12, kSixModes, true, false, true, 3028, false},
    {"IC-R7000", 0x08, 5, false, kR7000, 1, 12, kR7000Modes, false, false, true, 3040, false},
    {"*IC-751A", 0x1C, 5, false, kHf, 1, 12, kSixModes, true, false, true, 3025, false},
    {"*IC-751", 0x1C, 5, false, kHf, 1, 12, kSixModes, true, false, true, 3024, false},
    {"*IC-271A/E/H", 0x20, 5, false, kTwoMetres, 1, 12, kVhfModes, true, false, true, 3003, false},
    {"*IC-471A/E/H", 0x22, 5, false, k430, 1, 12, kVhfModes, true, false, true, 3006, false},
    {"*IC-1271A/E", 0x24, 5, false, k1240, 1, 12, kVhfModes, true, false, true, 3001, false},
    {"*IC-R71A/E/D", 0x1A, 5, false, kHf, 1, 12, kSixModes, false, false, true, 3037, false},
    // Over USB these do not echo unless "CI-V USB Echo Back" is switched on.
    {"IC-7300", 0x94, 5, false, kIc7300, 1, 99, kIc7300Modes, true, true, false, 3073, true},
    {"IC-705", 0xA4, 5, false, kIc705, 1, 99, kIc705Modes, true, true, false, 3085, true},
    {"IC-9700", 0xA2, 5, false, kIc9700, 1, 99, kIc9700Modes, true, true, false, 3081, true},
    {"IC-7610", 0x98, 5, false, kIc7610, 1, 99, kIc7610Modes, true, true, false, 3078, true},
    {"IC-7100", 0x88, 5, false, kIc705, 1, 99, kIc9700Modes, true, true, false, 3070, true},
    {"IC-R8600", 0x96, 5, false, kR8600, 1, 99, kR8600Modes, false, false, false, 3079, false},
};
// radioCatalog takes the first kCatalogSize records as a fixed-size span, which is undefined on a
// shorter table. The strict comparison also demands at least one record beyond the menu.
static_assert(std::size(kModels) > kCatalogSize);

// Kept out of kModels, so no search by address or name can return it. Its address 0 is one that
// radioAddressFromText refuses.
constexpr RadioModel kUnlisted{"",        0,    5,     false, kAll5Byte, 1,    12,
                               kSixModes, true, false, true,  0,         false};

// Both sides of a name comparison go through this: "*IC-751A" and "ic751a" both become "IC751A".
// Slashes stay, since answersTo cuts at them.
std::string folded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '-' || c == '*') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// "IC-275A/E/H" answers to itself, to its first variant "IC-275A" and to "IC-275".
bool answersTo(const RadioModel& m, const std::string& wanted) {
  std::string stem = folded(m.name);
  if (stem == wanted) return true;
  stem = stem.substr(0, stem.find('/'));
  if (stem == wanted) return true;
  while (!stem.empty() && std::isalpha(static_cast<unsigned char>(stem.back()))) stem.pop_back();
  // "IC-275A/E/H" has gone from "IC275A/E/H" over "IC275A" to "IC275" by now; "IC7300" ends in a
  // digit and loses nothing.
  return stem == wanted;
}

}  // namespace

std::span<const RadioModel> radioModels() {
  return kModels;
}

const RadioModel* findModelByAddress(uint8_t address) {
  // Entries 8 and 9 of the catalog share 1Ch: the first one stands for both.
  for (const RadioModel& m : kModels) {
    if (m.address == address) return &m;
  }
  return nullptr;
}

const RadioModel* findModelByName(std::string_view name) {
  const std::string wanted = folded(name);
  // A text of nothing but hyphens and asterisks folds to empty too and names no radio.
  if (wanted.empty()) return nullptr;
  for (const RadioModel& m : kModels) {
    if (answersTo(m, wanted)) return &m;
  }
  return nullptr;
}

std::optional<uint8_t> radioAddressFromText(std::string_view text) {
  if (const RadioModel* m = findModelByName(text)) return m->address;
  std::string_view digits = text;
  // More than two characters are required, so a bare "0x" keeps its x and fails the digit test.
  // Only one marker is taken off: "0x94h" leaves "94h", which is too long.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  } else if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) {
    digits.remove_suffix(1);
  }
  // At most two digits keep the value within 255, so the cast at the end loses nothing. A single
  // digit passes: "4" is 04h.
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // For "94": 9, then 9 * 16 + 4 = 148, which is 94h.
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
  }
  // What passes need not belong to a record; modelFor answers such an address with the unlisted
  // model.
  if (value == 0x00 || value == 0xE0 || value >= 0xFA) return std::nullopt;
  return static_cast<uint8_t>(value);
}

const RadioModel& unlistedModel() {
  return kUnlisted;
}

const RadioModel& modelFor(uint8_t address) {
  const RadioModel* m = findModelByAddress(address);
  return m ? *m : kUnlisted;
}

const FrequencyRange* rangeHolding(const RadioModel& model, int64_t hz) {
  for (const FrequencyRange& r : model.coverage) {
    if (r.lowerHz <= hz && hz <= r.upperHz) return &r;
  }
  return nullptr;
}

const ModelMode* modeOf(const RadioModel& model, uint8_t code) {
  for (const ModelMode& m : model.modes) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

}  // namespace quillon
