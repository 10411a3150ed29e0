// The serial port belongs to one program at a time, and only a terminal device other than the
// program's own is taken for one: anything else ends in the failure handler's report instead of
// frames sent where no radio listens (the screen, among others), or read from where another
// program talks (the keyboard).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"
#include "unit/platform/live_process.hpp"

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

// A device that is not the radio's, with the line that says so on the report and on stderr.
struct NotTheRadio {
  const char* name;
  enum class Device { kOwnTerminal, kControllingTerminal, kNullHeldOpen } device;
  int com;
};

class PortNotTheRadios : public ::testing::TestWithParam<NotTheRadio> {};

TEST_P(PortNotTheRadios, IsRefusedWithAdviceAndNothingIsSentThere) {
  const NotTheRadio& c = GetParam();
  const std::string com = std::to_string(c.com);
  const std::string variable = "QUILLON_COM" + com;
  Harness h;
  std::string config(kConfigIc751a);
  if (c.com == 2) config.replace(config.find("1,\"<-- Initial COM port"), 1, "2");
  h.writeFile("CONFIG.QLN", config);
  QuillonOptions options;
  std::unique_ptr<quillon::test::LiveProcess> holder;
  std::string device;
  switch (c.device) {
    case NotTheRadio::Device::kOwnTerminal:
      options.comOnOwnTerminal = c.com;
      break;
    case NotTheRadio::Device::kControllingTerminal:
      device = "/dev/tty";
      break;
    case NotTheRadio::Device::kNullHeldOpen:
      // Someone always has it open; nobody is to be sent away for that.
      device = "/dev/null";
      holder = std::make_unique<quillon::test::LiveProcess>(device);
      ASSERT_EQ(holder->comm(), "cat\n");
      break;
  }
  if (!device.empty()) (c.com == 1 ? options.com1 : options.com2) = device;
  h.startQuillon(options);
  if (device.empty()) device = h.terminalPath();
  skipClockPrompts(h);
  ASSERT_NO_FATAL_FAILURE(expectRefusedWithTheFatalReport(h));
  EXPECT_FALSE(h.firstSeen(15, 29, kMenuPrompt)) << "a main menu on no radio";

  const std::string advice =
      c.device == NotTheRadio::Device::kNullHeldOpen
          ? "No serial device " + device + " for COM " + com + " (" + variable + " names another)"
          : device + " is this program's own terminal; name the radio's device with " + variable;
  const std::string screen = flowText(h);
  EXPECT_NE(screen.find("quillon: " + advice), std::string::npos) << h.screenText();
  EXPECT_EQ(screen.find("in use by"), std::string::npos) << h.screenText();
  // A frame's preamble: the terminal is sent UTF-8 text, in which FE never stands.
  EXPECT_EQ(h.screen().bytesFed().find("\xFE\xFE"), std::string::npos)
      << "frames were sent to the terminal";
}

INSTANTIATE_TEST_SUITE_P(
    Port, PortNotTheRadios,
    ::testing::Values(
        NotTheRadio{"ItsOwnTerminal", NotTheRadio::Device::kOwnTerminal, 1},
        NotTheRadio{"ItsOwnTerminalAsCom2", NotTheRadio::Device::kOwnTerminal, 2},
        NotTheRadio{"TheControllingTerminal", NotTheRadio::Device::kControllingTerminal, 1},
        NotTheRadio{"ANullDeviceAnotherProgramHasOpen", NotTheRadio::Device::kNullHeldOpen, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
