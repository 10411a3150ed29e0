// A radio that sends a filter byte after the mode (the IC-751A, as most of the catalog): its
// modes read as the mode alone, VFO A to VFO B copies the mode, and a capture stores it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"

namespace e2e {
namespace {

using namespace book;

using Frames = std::vector<std::string>;

constexpr uint8_t kIc751a = 0x1C;

std::string ic751a(std::string_view commandAndData) {
  return toRadio(kIc751a, commandAndData);
}

// The IC-751A (catalog entry 8) tuned to 14.2001 MHz USB, its band edges read.
class FilterByteRadio : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startWithConfig(h, currentHeader(8, 1, 2, 0))) << h.screenText();
    h.type("b");
    ASSERT_TRUE(h.waitForText(1, 43, "    0.10000 mHZ to    30.00000 mHZ  ")) << h.screenText();
    ASSERT_EQ(h.sim("dial 14.2001"), "ok");
    ASSERT_TRUE(h.waitForText(1, 43, "   14.20010 mHZ  ")) << h.screenText();
  }
  Harness h;
};

TEST_F(FilterByteRadio, EachModeReportWithItsFilterByteShowsTheModesLabel) {
  const std::pair<const char*, const char*> cases[] = {
      {"LSB", " LSB  "}, {"USB", " USB  "},  {"AM", " A M  "},
      {"CW", " C W  "},  {"RTTY", " RTTY "}, {"FM", " F M  "},
  };
  for (auto [mode, shown] : cases) {
    ASSERT_EQ(h.sim(std::string("mode ") + mode), "ok");
    EXPECT_TRUE(h.waitForText(2, 63, shown)) << mode << "\n" << h.screenText();
  }
  // The narrow FM filter keeps its own text.
  ASSERT_EQ(h.sim("filter narrow"), "ok");
  EXPECT_TRUE(h.waitForText(2, 63, "FM-N  ")) << h.screenText();
  // The reply to a mode read, not only the broadcast: F1 sets LSB, and its read shows it.
  ASSERT_EQ(h.sim("filter normal"), "ok");
  EXPECT_EQ(typeAndHear(h, keys::kF1, 1), Frames{ic751a("0600")});
  h.type(keys::kF7);
  EXPECT_TRUE(h.waitForText(2, 63, " LSB  ")) << h.screenText();
}

TEST_F(FilterByteRadio, CopyVfoAToBCarriesTheMode) {
  ASSERT_EQ(h.sim("mode USB"), "ok");
  ASSERT_TRUE(h.waitForText(2, 63, " USB  ")) << h.screenText();
  const Frames expected = {
      ic751a("0700"),
      ic751a("03"),
      ic751a("04"),
      ic751a("0701"),
      frequencySet(kIc751a, 14'200'100),
      ic751a("0601"),
      ic751a("0700"),
      ic751a("03"),
      ic751a("04"),
  };
  EXPECT_EQ(typeAndHear(h, "=", expected.size()), expected);
  EXPECT_EQ(typeAndHear(h, keys::kF8, 3), (Frames{ic751a("0701"), ic751a("03"), ic751a("04")}));
  const std::string state = h.simState();
  EXPECT_NE(state.find(" vfo=B frequency=14.200100 mode=USB "), std::string::npos) << state;
}

TEST_F(FilterByteRadio, CaptureStoresTheModeAndRecallSetsIt) {
  ASSERT_EQ(h.sim("mode CW"), "ok");
  ASSERT_TRUE(h.waitForText(2, 63, " C W  ")) << h.screenText();
  h.type("8");
  ASSERT_TRUE(h.waitForTextAnywhere("Will store in program memory  1")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 7, "Input Freq. Description: ")) << h.screenText();
  h.type("Twenty CW\r");
  ASSERT_TRUE(h.waitForText(24, 1, std::string(79, ' '))) << h.screenText();

  ASSERT_EQ(h.sim("mode USB"), "ok");
  EXPECT_EQ(typeAndHear(h, "6", 2), (Frames{ic751a("03"), ic751a("04")}));
  ASSERT_TRUE(h.waitForText(3, 1, " 1) 14.200C Twenty  ")) << h.screenText();
  EXPECT_EQ(typeAndHear(h, "1\r", 2), (Frames{frequencySet(kIc751a, 14'200'100), ic751a("0603")}));
  const std::string state = h.simState();
  EXPECT_NE(state.find(" mode=CW "), std::string::npos) << state;

  h.type("x\r");
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  ASSERT_TRUE(quitSaving(h)) << h.screenText();
  const std::optional<std::string> saved = h.readFile("CONFIG.QLN");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("\r\n1,14.20009994506836,\"CW\",\"Twenty CW\",28\r\n"), std::string::npos)
      << *saved;
}

}  // namespace
}  // namespace e2e
