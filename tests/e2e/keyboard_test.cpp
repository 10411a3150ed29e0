// The keyboard and the typed answers against the real program: a key whose bytes arrive apart,
// answers pasted whole, long answers and their erasing on the prompt rows, and the line editor's
// echo kept within what each screen clears.

#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.hpp"
#include "e2e/screen_steps.hpp"

namespace e2e {
namespace {

using screens::kMenuPrompt;

constexpr const char* kFullBlockText = "\xE2\x96\x88";
constexpr const char* kLogChoicePrompt = "Input Menu Choice: ";

// Lets the time pass while the processes are served: the gap between the bytes of one key.
void letPass(Harness& h, Ms gap) {
  h.waitUntil([] { return false; }, gap);
}

class KeyboardTest : public ::testing::Test {
 protected:
  // First run (no configuration): the IC-735 at 04h.
  void start(QuillonOptions options = {}) {
    h.startSim({"--address", "auto", "--fast", "--log"});
    h.startQuillon(std::move(options));
    ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  }

  void openLogStation() {
    h.type("l");
    ASSERT_TRUE(h.waitForText(12, 25, kLogChoicePrompt)) << h.screenText();
    ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
    h.type("3\r");
    ASSERT_TRUE(h.waitForText(23, 1, "Call worked? ")) << h.screenText();
  }

  std::string logged() {
    std::optional<std::string> log;
    h.waitUntil([&] { return (log = h.readFile("STATION.LOG")) && !log->empty(); });
    return log.value_or("");
  }

  Harness h;
};

TEST_F(KeyboardTest, ACursorKeyWhoseBytesComeApartWithinEscDelayIsOneKey) {
  QuillonOptions options;
  options.env = {{"ESCDELAY", "3000"}};
  ASSERT_NO_FATAL_FAILURE(start(options));
  h.type(keys::kEsc);
  // Far beyond the usual Esc time, within the one ESCDELAY asks for.
  letPass(h, Ms(600));
  h.type("[A");
  // Up: a Frequency Set goes out; the Esc never quit, nor did "[A" reach the menu.
  ASSERT_TRUE(h.waitUntil([&] {
    for (const Heard& f : h.heard())
      if (f.frame.rfind("FEFE04E005", 0) == 0) return true;
    return false;
  })) << h.screenText();
  EXPECT_FALSE(h.waitForExit(Ms(200)));
  EXPECT_EQ(h.text(15, 29, 27), kMenuPrompt);
}

// Esc, then another key before the Esc time has run out: the Esc counts, and so does the key.
// Each step leaves a mark of its own had either key been lost or the two made one.
TEST(EscThenAKey, BothAreActedOnAtTheTimePromptTheLineEditorAndAWholeLinePrompt) {
  for (const Ms gap : {Ms(20), Ms(100), Ms(140)}) {
    SCOPED_TRACE(gap.count());
    Harness h;
    h.startSim({"--address", "auto", "--fast", "--log"});
    h.startQuillon();
    ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();

    // The time prompt: Esc erases the hour typed, Enter keeps the clock.
    h.type("t");
    ASSERT_TRUE(h.waitForText(23, 9, "  Time HH:MM:SS (UTC): ? ")) << h.screenText();
    const int hour = std::stoi(h.text(23, 1, 2));
    const std::string otherHour = std::to_string(10 + (hour + 12) % 14);
    h.type(otherHour);
    ASSERT_TRUE(h.waitForText(23, 34, otherHour)) << h.screenText();
    h.type(keys::kEsc);
    letPass(h, gap);
    h.type(keys::kEnter);
    ASSERT_TRUE(h.waitForTextAnywhere("  Date MM/DD/YY: ? ")) << h.screenText();
    h.type(keys::kEnter);
    ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
    h.type("t");
    ASSERT_TRUE(h.waitForText(23, 9, "  Time HH:MM:SS (UTC): ? ")) << h.screenText();
    EXPECT_NE(h.text(23, 1, 2), otherHour);
    h.type("\r\r");
    ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();

    // The line editor: Esc ends the memory number, "b" is the next menu key.
    h.type("2");
    ASSERT_TRUE(h.waitForText(23, 29, "Input Memory Number: ")) << h.screenText();
    h.type("3");
    ASSERT_TRUE(h.waitForText(23, 50, "3 ")) << h.screenText();
    h.type(keys::kEsc);
    letPass(h, gap);
    h.type("b");
    EXPECT_TRUE(h.waitForHeard("FEFE04E00803FD")) << h.screenText();
    EXPECT_TRUE(h.waitForHeard("FEFE04E002FD")) << h.screenText();
    ASSERT_TRUE(h.waitForText(1, 55, "mHZ to")) << h.screenText();

    // A whole-line answer: Esc erases what was typed, the letter after it starts the call.
    h.type("l");
    ASSERT_TRUE(h.waitForText(12, 25, kLogChoicePrompt)) << h.screenText();
    ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
    h.type("3\r");
    ASSERT_TRUE(h.waitForText(23, 1, "Call worked? ")) << h.screenText();
    h.type("XX");
    ASSERT_TRUE(h.waitForText(23, 14, "XX")) << h.screenText();
    h.type(keys::kEsc);
    letPass(h, gap);
    h.type("K1ABC\r\r\r\r\r");
    std::optional<std::string> log;
    h.waitUntil([&] { return (log = h.readFile("STATION.LOG")) && !log->empty(); });
    EXPECT_NE(log.value_or("").find(",\"K1ABC\",\"\",\"\",\"\",\"\"\r\n"), std::string::npos)
        << log.value_or("");
  }
}

TEST_F(KeyboardTest, AnswersPastedWholeArriveWhole) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The menu choice and all five answers in one write, before the first prompt is shown.
  std::string qth;
  for (int i = 0; i < 150; ++i) qth += static_cast<char>('a' + i % 26);
  const std::string comment(200, 'c');
  h.type("l");
  ASSERT_TRUE(h.waitForText(12, 25, kLogChoicePrompt)) << h.screenText();
  h.type("3\rK1ABC\r599\r579\r" + qth + "\r" + comment + "\r");
  const std::string log = logged();
  EXPECT_NE(log.find(",\"K1ABC\",\"599\",\"579\",\"" + qth + "\",\"" + comment + "\"\r\n"),
            std::string::npos)
      << log;
}

TEST_F(KeyboardTest, ALongAnswerKeepsItsEchoOnRowsTwentyThreeAndTwentyFour) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(openLogStation());
  std::string call;
  for (int i = 0; i < 200; ++i) call += static_cast<char>('A' + i % 26);
  h.type(call);
  // 66 columns after the prompt and 78 on row 24 show the last 144 characters.
  const std::string tail = call.substr(200 - 144);
  ASSERT_TRUE(h.waitForText(24, 1, tail.substr(66) + "  ")) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 80), "Call worked? " + tail.substr(0, 66) + " ");
  // The log menu did not scroll, and the soft-key line stands.
  EXPECT_EQ(h.text(12, 25, 19), kLogChoicePrompt);
  EXPECT_TRUE(h.text(4, 1, 80).find("[ LOG MENU IC-735 ]") != std::string::npos) << h.screenText();
  EXPECT_EQ(h.text(25, 1, 2), "1 ");
  h.type("\r\r\r\r\r");
  EXPECT_NE(logged().find(",\"" + call + "\","), std::string::npos);
}

TEST_F(KeyboardTest, ErasingAnAnswerThatWrappedLeavesNothingOnRowTwentyFour) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(openLogStation());
  h.type(std::string(70, 'w'));
  // 66 of them on row 23 after the prompt, 4 on row 24.
  ASSERT_TRUE(h.waitForText(24, 1, "wwww ")) << h.screenText();
  h.type(keys::kEsc);
  ASSERT_TRUE(h.waitForText(24, 1, std::string(80, ' '))) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 80), "Call worked? " + std::string(67, ' '));
  h.type("W1AW\r");
  ASSERT_TRUE(h.waitForText(23, 1, " RST - Sent? ")) << h.screenText();
  EXPECT_EQ(h.text(24, 1, 80), std::string(80, ' '));
}

TEST_F(KeyboardTest, LineEditorAnswersLeaveNothingPastTheirScreensClearing) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Memory channel: "Input Memory Number: " at row 23, column 29; 31 blanks wipe it after.
  h.type("2");
  ASSERT_TRUE(h.waitForText(23, 29, "Input Memory Number: ")) << h.screenText();
  h.type(std::string(30, '1'));
  ASSERT_TRUE(h.waitForText(23, 50, std::string(9, '1') + " ")) << h.screenText();
  h.type("\r");
  ASSERT_TRUE(h.waitForText(23, 1, std::string(80, ' '))) << h.screenText();

  // Frequency menu selection at row 24, column 35: a number no entry has is refused, and the
  // block comes back alone.
  h.type("6");
  ASSERT_TRUE(h.waitForText(24, 1, "Enter Menu Selection, or C, D, L: ")) << h.screenText();
  h.type(std::string(30, '7'));
  ASSERT_TRUE(h.waitForText(24, 35, std::string(15, '7') + " ")) << h.screenText();
  EXPECT_EQ(h.text(24, 51, 30), std::string(30, ' '));
  h.type("\r");
  ASSERT_TRUE(h.waitForText(24, 35, std::string(kFullBlockText) + std::string(45, ' ')))
      << h.screenText();
}

}  // namespace
}  // namespace e2e
