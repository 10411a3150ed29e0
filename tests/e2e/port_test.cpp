// The serial port belongs to one program at a time, and only a terminal device is taken for one:
// anything else ends in the failure handler's report instead of frames sent where no radio
// listens, or read from where another program talks.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

constexpr std::string_view kDeviceUnavailable = "FATAL ERROR  68 at PC Counter ";

// The fatal report for error 68, acknowledged; the program then ends with the terminal whole.
void expectRefusedWithTheFatalReport(Harness& h) {
  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), kDeviceUnavailable) << h.screenText();
  h.type(keys::kEnter);
  std::optional<int> status = h.waitForExit();
  ASSERT_TRUE(status) << h.screenText();
  EXPECT_EQ(*status, 1) << "ended by the report, not by a crash";
  expectTerminalRestored(h);
}

TEST(PortHeld, ASecondQuillonOnTheSamePortIsRefusedAndTheFirstKeepsWorking) {
  Harness first;
  ASSERT_NO_FATAL_FAILURE(startTalkingToTheRadio(first));

  Harness second;
  second.writeFile("CONFIG.QLN", kConfigIc751a);
  QuillonOptions options;
  options.com1 = first.simPty();
  second.startQuillon(options);
  skipClockPrompts(second);
  ASSERT_NO_FATAL_FAILURE(expectRefusedWithTheFatalReport(second));
  EXPECT_FALSE(second.firstSeen(15, 29, kMenuPrompt)) << "the second one reached its main menu";

  // The first still hears the radio and is heard by it: the dial followed, a read answered.
  ASSERT_EQ(first.sim("dial 7.05"), "ok");
  EXPECT_TRUE(first.waitForText(1, 43, "    7.05000 mHZ  ")) << first.screenText();
  // Tuned without its broadcast, so only an answered read can show it.
  ASSERT_EQ(first.sim("silent on"), "ok");
  ASSERT_EQ(first.sim("dial 3.5"), "ok");
  ASSERT_EQ(first.sim("silent off"), "ok");
  first.type("0");
  EXPECT_TRUE(first.waitForText(1, 43, "    3.50000 mHZ  ")) << first.screenText();
  EXPECT_FALSE(first.waitForExit(Ms{200}));
}

struct NotADevice {
  const char* name;
  bool directory;
};

class PortNotATerminal : public ::testing::TestWithParam<NotADevice> {};

TEST_P(PortNotATerminal, IsRefusedWithTheFatalReportAndLeftUntouched) {
  Harness h;
  const std::string path = h.dir() + "/com1";
  constexpr std::string_view kContent = "not a radio\r\n";
  if (GetParam().directory) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  } else {
    h.writeFile("com1", kContent);
  }
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  QuillonOptions options;
  options.com1 = path;
  h.startQuillon(options);
  skipClockPrompts(h);
  ASSERT_NO_FATAL_FAILURE(expectRefusedWithTheFatalReport(h));
  EXPECT_FALSE(h.firstSeen(15, 29, kMenuPrompt)) << "a main menu on no radio";
  if (!GetParam().directory) {
    EXPECT_EQ(h.readFile("com1"), kContent) << "frames were written into the file";
  }
}

INSTANTIATE_TEST_SUITE_P(Port, PortNotATerminal,
                         ::testing::Values(NotADevice{"PlainFile", false},
                                           NotADevice{"Directory", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
