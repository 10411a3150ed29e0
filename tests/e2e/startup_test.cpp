// Start-up of the real program against the simulated radio.

#include <gtest/gtest.h>

#include "e2e/harness.hpp"

namespace e2e {
namespace {

TEST(Startup, FirstRunWithoutConfigurationOpensPortOneAndTalksToTheIc735) {
  Harness h;
  h.startSim({"--address", "auto", "--no-collisions"});  // paced; see the tuning tests
  ASSERT_EQ(h.sim("log on"), "ok");
  h.startQuillon();

  ASSERT_TRUE(h.waitForText(12, 12, "Opening COM port  1")) << h.screenText();
  std::optional<Seen> opening = h.firstSeen(12, 12, "Opening COM port  1");
  ASSERT_TRUE(opening);
  // Without a configuration the time and date prompts are skipped, so the port step still
  // writes in the launch colours, white on black.
  EXPECT_EQ(opening->fg, 7);
  EXPECT_EQ(opening->bg, 0);
  // "Working . . ." may be replaced before the terminal is updated; when it was shown, it was
  // shown first.
  if (std::optional<Seen> working = h.firstSeen(12, 12, "Working . . .")) {
    EXPECT_LT(working->seq, opening->seq);
  }

  ASSERT_TRUE(h.waitForText(15, 29, "INPUT MENU NO. or F-Key or:")) << h.screenText();
  EXPECT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-735 ]")) << h.screenText();

  // Any key that is no menu choice reads the frequency, then the mode, a pacing wait apart
  // (at least three ticks of the 18.2 Hz clock).
  h.type("0");
  std::optional<int64_t> frequencyRead = h.waitForHeard("FEFE04E003FD");
  std::optional<int64_t> modeRead = h.waitForHeard("FEFE04E004FD");
  ASSERT_TRUE(frequencyRead) << h.screenText();
  ASSERT_TRUE(modeRead) << h.screenText();
  EXPECT_GE(*modeRead - *frequencyRead, 3 * 1000 / 18.2 - 5);
}

TEST(Startup, LeavingAfterAFirstRunOffersToSaveTheNewConfiguration) {
  Harness h;
  h.startSim({"--address", "auto", "--fast"});
  h.startQuillon();
  ASSERT_TRUE(h.waitForText(15, 29, "INPUT MENU NO. or F-Key or:")) << h.screenText();

  h.type(keys::kEsc);
  ASSERT_TRUE(h.waitForText(21, 1, "Configuration/Memories have been updated, Save them? (Y/N)"))
      << h.screenText();
  h.type("y");
  h.type(keys::kEnter);
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  EXPECT_TRUE(h.readFile("CONFIG.QLN").has_value());
}

// Without a terminal on standard input no key can ever come: the program says so in one line
// and ends at once instead of spinning on the end of its input. The terminal is not touched.
TEST(Startup, StandardInputThatIsNoTerminalIsRefusedInOneLine) {
  Harness h;
  h.startSim({"--address", "auto", "--fast"});
  h.writeFile("CONFIG.QLN", "");
  QuillonOptions options;
  options.stdinFromDevNull = true;
  h.startQuillon(options);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << "still running with its input at its end\n" << h.screenText();
  EXPECT_EQ(*status, 2);
  EXPECT_EQ(h.text(1, 1, 68),
            "quillon: standard input is not a terminal; run quillon in a terminal");
  EXPECT_EQ(h.text(2, 1, 10), std::string(10, ' ')) << "more than one line";
  EXPECT_FALSE(h.screen().altScreen());
  EXPECT_EQ(h.readFile("CONFIG.QLN"), "");
}

}  // namespace
}  // namespace e2e
