// A radio that answers nothing is named on the main screen, with what to check, until it
// answers; while the operator has stopped reception nothing is held against it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

constexpr int kRow = 16;
constexpr std::string_view kNotice =
    "No reply from radio 1Ch: check COM1 device, address, line speed, CI-V settings";
// A frame goes unanswered for a few seconds, and the check may wait for the next clock refresh.
constexpr Ms kNoticeTimeout{25'000};

std::string blankRow() {
  return std::string(79, ' ');
}

// Starts Quillon for the IC-751A (1Ch) against the simulated radio started with these arguments.
void startAgainst(Harness& h, std::vector<std::string> simArgs) {
  h.startSim(std::move(simArgs));
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  h.startQuillon();
  skipClockPrompts(h);
  waitForMainMenu(h);
}

// The clock on row 1 is refreshed by the timer event, the same event that looks for silence.
void waitForClockRefreshes(Harness& h, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string before = h.text(1, 32, 8);
    ASSERT_TRUE(h.waitUntil([&] { return h.text(1, 32, 8) != before; }, Ms{15'000}))
        << h.screenText();
  }
}

struct SilentCase {
  const char* name;
  std::vector<std::string> simArgs;
  const char* simCommand;  // sent to the simulator before the first key, when given
};

TEST(SilentRadio, IsNamedWithWhatToCheckAndTheNoticeGoesWithItsFirstReply) {
  const SilentCase cases[] = {
      {"switched off", {"--address", "1C", "--fast"}, "silent on"},
      {"at another address", {"--address", "1E", "--fast"}, nullptr},
  };
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    startAgainst(h, c.simArgs);
    if (c.simCommand) {
      ASSERT_EQ(h.sim(c.simCommand), "ok");
    }
    h.type(" ");  // a frequency and mode read
    ASSERT_TRUE(h.waitForText(kRow, 1, kNotice, kNoticeTimeout)) << h.screenText();
    EXPECT_EQ(h.fg(kRow, 1), 12) << "light red";
    // The rest of the main screen is as it was.
    EXPECT_EQ(h.text(15, 29, 27), kMenuPrompt);
    EXPECT_EQ(h.text(17, 1, 9), "ESC or F9");
    // A redraw keeps it: the radio is as silent as before.
    h.type("c");
    ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
    EXPECT_EQ(h.text(kRow, 1, static_cast<int>(kNotice.size())), kNotice) << h.screenText();
  }
  // The radio comes back: its first reply takes the notice away.
  Harness h;
  startAgainst(h, {"--address", "1C", "--fast"});
  ASSERT_EQ(h.sim("silent on"), "ok");
  h.type(" ");
  ASSERT_TRUE(h.waitForText(kRow, 1, kNotice, kNoticeTimeout)) << h.screenText();
  ASSERT_EQ(h.sim("silent off"), "ok");
  h.type(" ");
  EXPECT_TRUE(h.waitForText(kRow, 1, blankRow())) << h.screenText();
}

TEST(SilentRadio, NothingIsShownWhileReceptionIsStopped) {
  Harness h;
  startAgainst(h, {"--address", "1C", "--fast"});
  ASSERT_EQ(h.sim("silent on"), "ok");
  h.type(" ");
  ASSERT_TRUE(h.waitForText(kRow, 1, kNotice, kNoticeTimeout)) << h.screenText();
  // Stopping reception takes it away, and frames sent meanwhile are not held against the radio.
  h.type("k");
  ASSERT_TRUE(h.waitForText(3, 1, "COM STOPPED")) << h.screenText();
  EXPECT_TRUE(h.waitForText(kRow, 1, blankRow())) << h.screenText();
  h.type(" ");
  waitForClockRefreshes(h, 2);  // the second more than ten seconds after the frames
  EXPECT_EQ(h.text(kRow, 1, 79), blankRow()) << h.screenText();
}

}  // namespace
}  // namespace e2e
