// When the real program serves what arrived: received bytes left after a full read, keys typed
// before the keys are bound, a bound key typed into a whole-line answer.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "e2e/harness.hpp"
#include "e2e/replug_bench.hpp"
#include "e2e/screen_steps.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

constexpr unsigned kIc735 = 0x04;  // the first run's radio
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

TEST(PortStep, BoundKeysTypedWhileThePortIsOpenedHaveNoEffect) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  h.startQuillon();  // first run: no prompts, straight to the port step
  ASSERT_TRUE(h.waitForText(12, 12, "Opening COM port  1")) << h.screenText();
  h.type(keys::kUp);
  h.type(keys::kF2);
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  // The main menu takes them as ordinary input and drops them; the next key reads as usual.
  h.type("0");
  ASSERT_TRUE(h.waitForHeard(screens::commandFrame(kIc735, 0x04))) << h.screenText();
  ASSERT_TRUE(h.waitForQuietBus(Ms{300}));
  for (const Heard& frame : h.heard()) {
    const std::string command = frame.frame.substr(8, 2);
    EXPECT_TRUE(command != "05" && command != "06") << frame.frame;
  }
}

TEST(PortStep, BoundKeysTypedWhileThePortIsOpenedAgainAfterAnIoErrorHaveNoEffect) {
  Harness h;
  ReplugBench bench(h);
  QuillonOptions options;
  options.com1 = bench.link();
  h.startQuillon(options);  // first run, the IC-735 (04h)
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  const size_t from = h.screen().historySize();
  bench.replug();  // the hang-up is an I/O error, absorbed: the port step again
  ASSERT_TRUE(h.waitUntil([&] {
    return h.screen().findSince(from, 12, 12, codePoints("Opening COM port  1")).has_value();
  })) << h.screenText();
  h.type(keys::kUp);
  h.type(keys::kF2);
  ASSERT_TRUE(h.waitUntil([&] {
    return h.glyph(3, 1) == kHeart && h.text(15, 29, 27) == kMenuPrompt;
  })) << h.screenText();
  h.type("0");
  // Only the reads of "0" go out on the new port.
  EXPECT_EQ(bench.writtenUntil("FEFE04E004FD"), "FEFE04E003FDFEFE04E004FD") << h.screenText();
}

TEST(WholeLineAnswers, AKeyTypedAtTheTimePromptActsRightAfterEnterBeforeTheDateIsAsked) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(screens::startAtMainMenu(h));
  h.type("t");
  ASSERT_TRUE(h.waitForTextAnywhere("  Time HH:MM:SS (UTC): ? ")) << h.screenText();
  const size_t from = h.heard().size();
  h.type(keys::kF2);
  ASSERT_TRUE(h.waitForQuietBus(Ms{300}));
  EXPECT_EQ(h.heard().size(), from) << "sent while the time was typed";
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForHeard(screens::commandFrame(kIc735, 0x06, "01"))) << h.screenText();
  EXPECT_TRUE(h.waitForText(23, 11, "  Date MM/DD/YY: ? ")) << "the date is still to be asked";
  h.type(keys::kEnter);
  EXPECT_TRUE(h.waitForText(15, 57, "\u2588")) << h.screenText();
}

}  // namespace
}  // namespace e2e
