#include "radiolink/radio_models.hpp"

#include <gtest/gtest.h>

#include <string>

#include "radiolink/modes.hpp"

namespace quillon {
namespace {

struct ModelRow {
  const char* name;
  uint8_t address;
  int frequencyBytes;
  bool entryInKhz;
  int lastChannel;
  int hamlibModel;  // as Hamlib's include/hamlib/riglist.h has it
};

// The radio menu's thirteen rows in its order (the numbers CONFIG.QLN stores), then the
// models beyond them.
constexpr ModelRow kExpected[] = {
    {"IC-275A/E/H", 0x10, 5, false, 12, 3004},  {"IC-375A", 0x12, 5, false, 12, 3005},
    {"IC-475A/E/H", 0x14, 5, false, 12, 3007},  {"IC-575A/E/H", 0x16, 5, false, 12, 3008},
    {"IC-735", 0x04, 4, true, 12, 3019},        {"IC-761", 0x1E, 5, false, 12, 3028},
    {"IC-R7000", 0x08, 5, false, 12, 3040},     {"*IC-751A", 0x1C, 5, false, 12, 3025},
    {"*IC-751", 0x1C, 5, false, 12, 3024},      {"*IC-271A/E/H", 0x20, 5, false, 12, 3003},
    {"*IC-471A/E/H", 0x22, 5, false, 12, 3006}, {"*IC-1271A/E", 0x24, 5, false, 12, 3001},
    {"*IC-R71A/E/D", 0x1A, 5, false, 12, 3037}, {"IC-7300", 0x94, 5, false, 99, 3073},
    {"IC-705", 0xA4, 5, false, 99, 3085},       {"IC-9700", 0xA2, 5, false, 99, 3081},
    {"IC-7610", 0x98, 5, false, 99, 3078},      {"IC-7100", 0x88, 5, false, 99, 3070},
    {"IC-R8600", 0x96, 5, false, 99, 3079},
};

TEST(RadioModels, EachRecordAsTheMenuAndHamlibKnowIt) {
  const auto models = radioModels();
  ASSERT_EQ(models.size(), std::size(kExpected));
  for (size_t i = 0; i < models.size(); ++i) {
    const RadioModel& m = models[i];
    const ModelRow& e = kExpected[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(m.name, e.name);
    EXPECT_EQ(m.address, e.address);
    EXPECT_EQ(m.frequencyBytes, e.frequencyBytes);
    EXPECT_EQ(m.entryInKhz, e.entryInKhz);
    EXPECT_EQ(m.firstChannel, 1);
    EXPECT_EQ(m.lastChannel, e.lastChannel);
    EXPECT_EQ(m.hamlibModel, e.hamlibModel);
    // The interfaces of the catalog's radios echo; the newer radios' USB ports do not.
    EXPECT_EQ(m.echoes, i < kCatalogSize);
  }
}

// What generic code relies on: ranges in order that a frequency field can carry, and labels that
// fit the mode field, the function keys' own for the six modes they set.
TEST(RadioModels, CoverageAndModesFitTheirFields) {
  for (const RadioModel& m : radioModels()) {
    SCOPED_TRACE(m.name);
    ASSERT_FALSE(m.coverage.empty());
    int64_t previousUpper = -1;
    const int64_t fieldMax = m.frequencyBytes == 4 ? 99'999'999 : 9'999'999'999;
    for (const FrequencyRange& r : m.coverage) {
      EXPECT_GT(r.lowerHz, previousUpper);
      EXPECT_LT(r.lowerHz, r.upperHz);
      EXPECT_LE(r.upperHz, fieldMax);
      previousUpper = r.upperHz;
    }
    for (const ModelMode& mode : m.modes) {
      EXPECT_LE(mode.label.size(), 6u) << mode.label;
      if (mode.code < 6) {
        EXPECT_EQ(mode.label, kModeTable[mode.code].label);
      }
    }
  }
}

TEST(RadioModels, IcR7000AndIc9700HaveGapsInTheirCoverage) {
  const struct {
    uint8_t address;
    int64_t hz;
    bool covered;
  } cases[] = {
      {0x08, 25'000'000, true},    {0x08, 1'000'000'001, false}, {0x08, 1'025'000'000, true},
      {0xA2, 148'000'000, true},   {0xA2, 148'000'001, false},   {0xA2, 430'000'000, true},
      {0xA2, 1'300'000'000, true}, {0xA2, 1'300'000'001, false}, {0xA4, 300'000'000, false},
      {0x94, 74'800'000, true},    {0x94, 74'800'001, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rangeHolding(modelFor(c.address), c.hz) != nullptr, c.covered)
        << std::hex << int(c.address) << std::dec << " " << c.hz;
  }
}

// The modes the radios really have, as Hamlib's backends list them: the IC-735 has no RTTY, the
// IC-R7000 has wide FM and neither CW nor RTTY.
TEST(RadioModels, OlderRadiosHaveTheirOwnModesOnly) {
  const struct {
    uint8_t address;
    uint8_t code;
    bool has;
  } cases[] = {
      {0x04, 0x04, false}, {0x04, 0x03, true},  {0x04, 0x05, true}, {0x08, 0x06, true},
      {0x08, 0x03, false}, {0x08, 0x04, false}, {0x1C, 0x04, true}, {0x10, 0x02, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(modeOf(modelFor(c.address), c.code) != nullptr, c.has)
        << std::hex << int(c.address) << " mode " << int(c.code);
  }
}

TEST(RadioModels, LookupByName) {
  const struct {
    const char* typed;
    const char* found;  // nullptr: no model
  } cases[] = {
      {"IC-7300", "IC-7300"},
      {"ic7300", "IC-7300"},
      {"Ic-7300", "IC-7300"},
      {"IC-R8600", "IC-R8600"},
      {"icr8600", "IC-R8600"},
      {"IC-705", "IC-705"},
      {"IC-275A/E/H", "IC-275A/E/H"},
      {"ic-275a", "IC-275A/E/H"},
      {"IC275", "IC-275A/E/H"},
      {"IC-751", "*IC-751A"},
      {"*IC-751A", "*IC-751A"},
      {"IC-R71", "*IC-R71A/E/D"},
      {"IC-1271", "*IC-1271A/E"},
      {"IC-73", nullptr},
      {"IC-73000", nullptr},
      {"IC", nullptr},
      {"", nullptr},
      {"-", nullptr},
      {"IC 7300", nullptr},
      {"IC-7300X", nullptr},
  };
  for (const auto& c : cases) {
    const RadioModel* m = findModelByName(c.typed);
    if (c.found == nullptr) {
      EXPECT_EQ(m, nullptr) << c.typed;
    } else {
      ASSERT_NE(m, nullptr) << c.typed;
      EXPECT_STREQ(m->name, c.found) << c.typed;
    }
  }
}

TEST(RadioModels, ARadioNamedByModelOrByAddress) {
  const std::pair<const char*, std::optional<uint8_t>> cases[] = {
      {"IC-7300", 0x94},
      {"ic9700", 0xA2},
      {"IC-735", 0x04},
      {"94", 0x94},
      {"0x94", 0x94},
      {"0X94", 0x94},
      {"94h", 0x94},
      {"94H", 0x94},
      {"a4", 0xA4},
      {"4", 0x04},
      {"50", 0x50},
      {"DF", 0xDF},
      {"00", std::nullopt},
      {"E0", std::nullopt},
      {"FA", std::nullopt},
      {"FE", std::nullopt},
      {"FF", std::nullopt},
      {"100", std::nullopt},
      {"0x", std::nullopt},
      {"h", std::nullopt},
      {"0x94h", std::nullopt},
      {"9G", std::nullopt},
      {" 94", std::nullopt},
      {"", std::nullopt},
      {"IC-9999", std::nullopt},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(radioAddressFromText(text), address) << text;
}

TEST(RadioModels, LookupByAddress) {
  EXPECT_STREQ(modelFor(0x1C).name, "*IC-751A");  // the first of the two rows with 1Ch
  EXPECT_STREQ(modelFor(0x94).name, "IC-7300");
  EXPECT_EQ(findModelByAddress(0x99), nullptr);
  // An address no record has plays as a 5-byte, MHz radio that tunes all the field carries.
  const RadioModel& unknown = modelFor(0x99);
  EXPECT_EQ(&unknown, &unlistedModel());
  EXPECT_EQ(unknown.frequencyBytes, 5);
  EXPECT_FALSE(unknown.entryInKhz);
  EXPECT_NE(rangeHolding(unknown, 9'999'999'999), nullptr);
  EXPECT_EQ(unknown.lastChannel, 12);
}

}  // namespace
}  // namespace quillon
