// When the real program serves what arrived: received bytes left after a full read, keys typed
// before the keys are bound, bound keys typed into whole-line answers and the log prompts.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "e2e/harness.hpp"
#include "e2e/screen_steps.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

constexpr unsigned kIc751a = 0x1C;

std::string dialCommand(int64_t hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "dial %.6f", static_cast<double>(hz) / 1e6);
  return buf;
}

TEST(Reception, ABurstLongerThanOneReadIsShownWholeAsSoonAsReceptionGoesOn) {
  Harness h;
  startTalkingToTheRadio(h);
  h.type("k");
  ASSERT_TRUE(h.waitForText(3, 1, "COM STOPPED")) << h.screenText();
  // 30 transceive broadcasts of 11 bytes while reception is held, the dial going down 1 kHz
  // each time: more than one read of the port takes.
  int64_t hz = 14'200'000;
  for (int i = 0; i < 30; ++i) {
    hz -= 1000;
    ASSERT_EQ(h.sim(dialCommand(hz)), "ok");
  }
  h.type("k");
  ASSERT_TRUE(h.waitForText(3, 1, "COM GOING  ")) << h.screenText();
  // Nothing more comes from the radio: the last report must be shown all the same.
  EXPECT_TRUE(h.waitForText(1, 43, screens::shownFrequency(hz))) << h.screenText();
  // And the next step starts from it.
  ASSERT_EQ(h.sim("log on"), "ok");
  h.type(keys::kUp);
  EXPECT_TRUE(h.waitForHeard(screens::frequencySetFrame(kIc751a, hz + 1000))) << h.screenText();
}

}  // namespace
}  // namespace e2e
