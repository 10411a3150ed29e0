#pragma once
// Steps that the recovery and leaving tests share: getting past the start-up prompts to the
// main menu, and checking that the terminal was handed back as it was found.

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "e2e/harness.hpp"

namespace e2e {

inline constexpr std::string_view kMenuPrompt = "INPUT MENU NO. or F-Key or:";
inline constexpr std::string_view kSaveQuestion =
    "Configuration/Memories have been updated, Save them? (Y/N)";

// A complete configuration in the current layout choosing catalog entry 8 (IC-751A, 1Ch).
inline constexpr std::string_view kConfigIc751a =
    "4,\"Version 3.1a\"\r\n"
    "0,0,0,0,\"\",\"<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc\"\r\n"
    "8,\"<- Initial Radio Choice\"\r\n"
    "1,\"<-- Initial COM port\"\r\n"
    "2,\"<-- Initial Scan Delay\"\r\n"
    "0,\"<- Number of programmed scanned channels, channel #'s follow:\"\r\n"
    "1,14.23499965667725,\"USB\",\"Net\",28\r\n";

// Answers the time and date prompts with Enter, leaving the clock alone.
inline void skipClockPrompts(Harness& h) {
  ASSERT_TRUE(h.waitForTextAnywhere("Time HH:MM:SS (UTC): ? ")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForTextAnywhere("Date MM/DD/YY: ? ")) << h.screenText();
  h.type(keys::kEnter);
}

inline void waitForMainMenu(Harness& h) {
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
}

// At the main menu of the IC-751A, with the band edges read and a frequency the radio dialled
// shown: the radio answers and its answers are on screen.
inline void startTalkingToTheRadio(Harness& h, QuillonOptions options = {}) {
  h.startSim({"--address", "1C", "--fast"});
  h.writeFile("CONFIG.QLN", kConfigIc751a);
  h.startQuillon(std::move(options));
  skipClockPrompts(h);
  waitForMainMenu(h);
  // The band edges first: until they are known no frequency is taken over.
  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 55, "mHZ to")) << h.screenText();
  ASSERT_EQ(h.sim("dial 14.2"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "   14.20000 mHZ  ")) << h.screenText();
}

// The terminal's rows joined, so that a line wider than the terminal (one on standard error after
// the run) reads whole.
inline std::string flowText(const Harness& h) {
  std::string all;
  for (int row = 1; row <= kRows; ++row) all += h.text(row, 1, kCols);
  return all;
}

// After the program has ended: back on the normal screen with the cursor shown, and the
// terminal modes those of a fresh terminal (line editing, echo, signals, output processing).
inline void expectTerminalRestored(const Harness& h) {
  EXPECT_FALSE(h.screen().altScreen()) << "still on the alternate screen";
  EXPECT_TRUE(h.screen().cursorVisible()) << "cursor left hidden";
  ASSERT_TRUE(h.modesAtClose().has_value()) << "the terminal was not closed";
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios fresh{};
  ::tcgetattr(slave, &fresh);
  ::close(slave);
  ::close(master);
  const termios& left = *h.modesAtClose();
  EXPECT_EQ(left.c_lflag, fresh.c_lflag);
  EXPECT_EQ(left.c_iflag, fresh.c_iflag);
  EXPECT_EQ(left.c_oflag, fresh.c_oflag);
  EXPECT_EQ(left.c_cc[VMIN], fresh.c_cc[VMIN]);
}

// Answers the five prompts of logging a station on row 23, each with Enter; false (the screen
// said) when a prompt did not come.
inline ::testing::AssertionResult answerLogPrompts(Harness& h,
                                                   const std::array<std::string_view, 5>& answers) {
  static constexpr std::string_view kPrompts[] = {"Call worked? ", " RST - Sent? ",
                                                  " RST - Recv'd? ", " QTH? ", "Name/Comments? "};
  for (size_t i = 0; i < answers.size(); ++i) {
    if (!h.waitForText(23, 1, kPrompts[i])) {
      return ::testing::AssertionFailure() << "no prompt \"" << kPrompts[i] << "\"\n"
                                           << h.screenText();
    }
    h.type(answers[i]);
    h.type("\r");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
