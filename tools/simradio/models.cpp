#include "tools/simradio/models.hpp"

#include <array>
#include <cctype>
#include <string>

#include "radiolink/frames.hpp"

namespace simradio {

using namespace quillon::civ;

namespace {

constexpr int64_t kMHz = 1'000'000;

// Mode sets, as rig-control libraries list them.
constexpr uint32_t kOldSix = modeBit(kModeLsb) | modeBit(kModeUsb) | modeBit(kModeAm) |
                             modeBit(kModeCw) | modeBit(kModeRtty) | modeBit(kModeFm);
constexpr uint32_t kIc735Modes = kOldSix & ~modeBit(kModeRtty);
constexpr uint32_t kVhfModes =
    modeBit(kModeLsb) | modeBit(kModeUsb) | modeBit(kModeCw) | modeBit(kModeFm);
constexpr uint32_t kR7000Modes =
    modeBit(kModeAm) | modeBit(kModeLsb) | modeBit(kModeUsb) | modeBit(kModeFm) | modeBit(kModeWfm);
constexpr uint32_t kReversed = modeBit(kModeCwR) | modeBit(kModeRttyR);
constexpr uint32_t kIc7300Modes = kOldSix | kReversed;
constexpr uint32_t kIc7610Modes = kIc7300Modes | modeBit(kModePsk) | modeBit(kModePskR);
constexpr uint32_t kIc705Modes = kIc7300Modes | modeBit(kModeWfm) | modeBit(kModeDv);
constexpr uint32_t kIc9700Modes = kIc7300Modes | modeBit(kModeDv);
constexpr uint32_t kIcR8600Modes = kIc7300Modes | modeBit(kModeWfm);

constexpr Range kHf[] = {{100'000, 30 * kMHz}};
constexpr Range kTwoMetres[] = {{144 * kMHz, 148 * kMHz}};
constexpr Range k220[] = {{220 * kMHz, 225 * kMHz}};
constexpr Range kSeventyCm[] = {{430 * kMHz, 450 * kMHz}};
constexpr Range kSixToTen[] = {{28 * kMHz, 54 * kMHz}};
constexpr Range kTwentyThreeCm[] = {{1240 * kMHz, 1300 * kMHz}};
constexpr Range kR7000[] = {{25 * kMHz, 1000 * kMHz}, {1025 * kMHz, 2000 * kMHz}};
constexpr Range kIc7300[] = {{30'000, 74'800'000}};
constexpr Range kIc7610[] = {{30'000, 60 * kMHz}};
constexpr Range kHfToUhf[] = {{30'000, 199'999'999}, {400 * kMHz, 470 * kMHz}};
constexpr Range kIc9700[] = {
    {144 * kMHz, 148 * kMHz}, {430 * kMHz, 450 * kMHz}, {1240 * kMHz, 1300 * kMHz}};
constexpr Range kIcR8600[] = {{10'000, 3000 * kMHz}};

constexpr int kOldChannels = 12;
constexpr int kNewChannels = 99;

// The catalog's radios sit on a one-wire bus that echoes; today's radios are used over USB,
// which does not. The IC-735 alone has 4-byte frequency fields and answers a mode read with
// the mode byte alone.
constexpr Model kModels[] = {
    {0x04, "IC-735", kHf, 14'200'000, kModeUsb, kIc735Modes, 4, false, kOldChannels, false, false,
     false, true},
    {0x08, "IC-R7000", kR7000, 145 * kMHz, kModeFm, kR7000Modes, 5, true, kOldChannels, false,
     false, false, true},
    {0x10, "IC-275", kTwoMetres, 145 * kMHz, kModeFm, kVhfModes, 5, true, kOldChannels, false,
     false, false, true},
    {0x12, "IC-375", k220, 223'500'000, kModeFm, kVhfModes, 5, true, kOldChannels, false, false,
     false, true},
    {0x14, "IC-475", kSeventyCm, 435 * kMHz, kModeFm, kVhfModes, 5, true, kOldChannels, false,
     false, false, true},
    {0x16, "IC-575", kSixToTen, 50'100'000, kModeUsb, kVhfModes, 5, true, kOldChannels, false,
     false, false, true},
    {0x1A, "IC-R71", kHf, 14'200'000, kModeUsb, kOldSix, 5, true, kOldChannels, false, false, false,
     true},
    {0x1C, "IC-751A", kHf, 14'200'000, kModeUsb, kOldSix, 5, true, kOldChannels, false, false,
     false, true},
    {0x1E, "IC-761", kHf, 14'200'000, kModeUsb, kOldSix, 5, true, kOldChannels, false, false, false,
     true},
    {0x20, "IC-271", kTwoMetres, 145 * kMHz, kModeFm, kVhfModes, 5, true, kOldChannels, false,
     false, false, true},
    {0x22, "IC-471", kSeventyCm, 435 * kMHz, kModeFm, kVhfModes, 5, true, kOldChannels, false,
     false, false, true},
    {0x24, "IC-1271", kTwentyThreeCm, 1270 * kMHz, kModeFm, kVhfModes, 5, true, kOldChannels, false,
     false, false, true},
    {0x94, "IC-7300", kIc7300, 14'200'000, kModeUsb, kIc7300Modes, 5, true, kNewChannels, true,
     true, false, false},
    {0xA4, "IC-705", kHfToUhf, 14'200'000, kModeUsb, kIc705Modes, 5, true, kNewChannels, true, true,
     false, false},
    {0xA2, "IC-9700", kIc9700, 145 * kMHz, kModeFm, kIc9700Modes, 5, true, kNewChannels, true, true,
     true, false},
    {0x98, "IC-7610", kIc7610, 14'200'000, kModeUsb, kIc7610Modes, 5, true, kNewChannels, true,
     true, true, false},
    {0x88, "IC-7100", kHfToUhf, 14'200'000, kModeUsb, kIc9700Modes, 5, true, kNewChannels, true,
     true, false, false},
    {0x96, "IC-R8600", kIcR8600, 145 * kMHz, kModeFm, kIcR8600Modes, 5, true, kNewChannels, true,
     false, false, false},
};

struct ModeName {
  uint8_t code;
  const char* name;
};
constexpr ModeName kModeNames[] = {
    {kModeLsb, "LSB"},      {kModeUsb, "USB"}, {kModeAm, "AM"},      {kModeCw, "CW"},
    {kModeRtty, "RTTY"},    {kModeFm, "FM"},   {kModeWfm, "WFM"},    {kModeCwR, "CW-R"},
    {kModeRttyR, "RTTY-R"}, {kModePsk, "PSK"}, {kModePskR, "PSK-R"}, {kModeDv, "DV"},
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Model modelFor(uint8_t address) {
  for (const Model& m : kModels)
    if (m.address == address) return m;
  Model generic = kModels[7];  // an HF radio of the catalog's kind
  generic.address = address;
  generic.name = "unknown";
  return generic;
}

std::optional<Model> modelNamed(std::string_view name) {
  const std::string wanted = upper(name);
  for (const Model& m : kModels)
    if (wanted == m.name) return m;
  return std::nullopt;
}

std::span<const Model> models() {
  return kModels;
}

const char* modeName(uint8_t mode) {
  for (const ModeName& m : kModeNames)
    if (m.code == mode) return m.name;
  return nullptr;
}

std::optional<uint8_t> modeCode(std::string_view name) {
  const std::string wanted = upper(name);
  for (const ModeName& m : kModeNames)
    if (wanted == m.name) return m.code;
  return std::nullopt;
}

const Range* rangeOf(const Model& m, int64_t hz) {
  for (const Range& r : m.ranges)
    if (hz >= r.lowerHz && hz <= r.upperHz) return &r;
  return nullptr;
}

}  // namespace simradio
