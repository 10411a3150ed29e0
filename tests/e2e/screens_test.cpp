// The main screen, the clock, the radio menu and the line editor of the real program.

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <utility>

#include "e2e/harness.hpp"
#include "e2e/screen_steps.hpp"

namespace e2e {
namespace {

using namespace screens;

struct Text {
  int row;
  int col;
  const char* text;
  int fg;
  int bg;
};

constexpr int kRed = 4, kBlue = 1, kMagenta = 5, kLightBlue = 9, kYellow = 14, kBrightWhite = 15;

// Everything the main screen writes at fixed places, with its colours.
constexpr Text kMainScreen[] = {
    {1, 1, "Quillon V.3.3a     ", kRed, kBlue},
    {2, 1, "CI-V control for ICOM radios", kRed, kBlue},
    // 20 characters: column 40 - 10.
    {3, 30, "[ MAIN MENU IC-735 ]", kBrightWhite, kBlue},
    {4, 12, "1.  Go to MEMO mode                   d. DOS Shell", kMagenta, kBlue},
    {5, 12, "2.  Set Memory Channel to n           =  VFO A->VFO B", kMagenta, kBlue},
    {6, 12, "3.  VFO --> Memory Write              b. Band Edge Read", kMagenta, kBlue},
    {7, 12, "4.  Memory --> VFO Write              o. Offset Read", kMagenta, kBlue},
    {8, 12, "5.  Memory Clear                      w. Offset Write", kMagenta, kBlue},
    {9, 12, "6.  Frequency Menu                    c. CLS/Reset Scr", kMagenta, kBlue},
    {10, 12, "7.  Set TR Memories 1 to 12           r. Choose Radio", kMagenta, kBlue},
    {11, 12, "8.  Capture Transceiver Freq/Mode     t. Set Time", kMagenta, kBlue},
    {12, 12, "9.  Scan Program Memory Locations     s. Toggle HDW Scan", kMagenta, kBlue},
    {13, 12, "f.  Set Frequency (Ctrl Home)         l. Log Utilities", kMagenta, kBlue},
    {15, 1, "[NO Caps Lock]", kLightBlue, kBlue},
    {15, 29, "INPUT MENU NO. or F-Key or:", kYellow, kBlue},
    {17, 1, "ESC or F9", kMagenta, kBlue},
    {18, 1, " to Quit", kMagenta, kBlue},
    {20, 1, "Any other Key", kMagenta, kBlue},
    {21, 1, "  for Freq. Read", kMagenta, kBlue},
    {17, 19, "  Ctrl PgDn:  -1 mHZ    Ctrl PgUp:  +1 mHZ", kMagenta, kBlue},
    {18, 19, "  Shft PgDn: -10 kHZ    Shft PgUP: +10 kHZ", kMagenta, kBlue},
    {19, 19, "  Cursor Dn:  -1 kHZ           Up:  +1 kHZ", kMagenta, kBlue},
    {20, 19, "Cursor Left: -.1 kHZ        Right: +.1 kHZ", kMagenta, kBlue},
    {21, 19, "   Alt PgDn:  -1 Memo #  Alt PgUp:  +1 Memo #", kMagenta, kBlue},
};

// Every cell of the text in the given colours.
void expectText(const Harness& h, const Text& t) {
  const std::string text = t.text;
  EXPECT_EQ(h.text(t.row, t.col, static_cast<int>(text.size())), text)
      << "row " << t.row << " col " << t.col;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    EXPECT_EQ(h.fg(t.row, t.col + i), t.fg) << "row " << t.row << " col " << t.col + i;
    EXPECT_EQ(h.bg(t.row, t.col + i), t.bg) << "row " << t.row << " col " << t.col + i;
  }
}

const std::regex kClockText("\\d\\d-\\d\\d-\\d{4}  \\d\\d:\\d\\d:\\d\\d");

int secondsOfDay(const std::string& clock) {
  return std::stoi(clock.substr(12, 2)) * 3600 + std::stoi(clock.substr(15, 2)) * 60 +
         std::stoi(clock.substr(18, 2));
}

TEST(MainScreen, ANewUserSeesTheMenuTheKeyHelpTheClockAndTheSoftKeys) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));  // no configuration: the IC-735
  // The terminal is painted top to bottom and may be read back half done.
  ASSERT_TRUE(h.waitUntil([&] {
    for (const Text& t : kMainScreen)
      if (h.text(t.row, t.col, static_cast<int>(std::string(t.text).size())) != t.text)
        return false;
    return h.glyph(15, 57) == kFullBlock && h.text(25, 73, 7) == "0M->VFO";
  })) << h.screenText();

  for (const Text& t : kMainScreen) expectText(h, t);
  EXPECT_EQ(h.glyph(15, 57), kFullBlock);
  EXPECT_EQ(h.fg(15, 57), kYellow);
  EXPECT_EQ(h.bg(15, 57), kBlue);

  // The clock follows the 14-character title and its five blanks: columns 20 to 39.
  const std::string clock = h.text(1, 20, 20);
  EXPECT_TRUE(std::regex_match(clock, kClockText)) << h.screenText();
  EXPECT_EQ(h.fg(1, 20), kYellow);
  EXPECT_EQ(h.bg(1, 39), kBlue);
  // No pacing hearts, no status fields yet; the rest was cleared white on black.
  EXPECT_EQ(h.text(3, 1, 17), std::string(17, ' '));
  EXPECT_EQ(h.text(1, 40, 41), std::string(41, ' '));
  EXPECT_EQ(h.bg(1, 43), 0);
  EXPECT_EQ(h.bg(14, 1), 0);

  // Digit, label in reverse padded to 6, blank: 8 columns for each of F1 to F10.
  static constexpr std::array<const char*, 10> kLabels = {
      " LSB ", " USB ", " A M ", " C W ", " RTTY", " F M ", "VFO A", "VFO B", "E N D", "M->VFO"};
  for (int k = 0; k < 10; ++k) {
    const int col = 1 + 8 * k;
    std::string label = kLabels[static_cast<size_t>(k)];
    label.resize(6, ' ');
    EXPECT_EQ(h.text(25, col, 8),
              std::string(1, k == 9 ? '0' : static_cast<char>('1' + k)) + label + " ")
        << "F" << k + 1;
    EXPECT_EQ(h.fg(25, col), 7);
    EXPECT_EQ(h.bg(25, col), 0);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_EQ(h.fg(25, col + i), 0) << "F" << k + 1 << " column " << col + i;
      EXPECT_EQ(h.bg(25, col + i), 7) << "F" << k + 1 << " column " << col + i;
    }
    EXPECT_EQ(h.bg(25, col + 7), 0);
  }
}

TEST(Clock, RowOneIsRefreshedTenSecondsAfterTheMainScreenWasDrawn) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));
  const std::string drawn = h.text(1, 20, 20);
  ASSERT_TRUE(std::regex_match(drawn, kClockText)) << h.screenText();

  ASSERT_TRUE(h.waitUntil([&] { return h.text(1, 20, 20) != drawn; }, Ms{15'000}))
      << h.screenText();
  const std::string refreshed = h.text(1, 20, 20);
  ASSERT_TRUE(std::regex_match(refreshed, kClockText)) << h.screenText();
  const int elapsed = (secondsOfDay(refreshed) - secondsOfDay(drawn) + 86'400) % 86'400;
  // The refresh comes with the timer, not every second (whole seconds shown may round down);
  // how late a loaded machine lets it come is bounded by the wait above alone.
  EXPECT_GE(elapsed, 9) << drawn << " -> " << refreshed;
  EXPECT_EQ(h.fg(1, 20), kYellow);
  EXPECT_EQ(h.bg(1, 20), kBlue);
  EXPECT_EQ(h.text(1, 1, 19), "Quillon V.3.3a     ");
}

TEST(Clock, TheTimeAndDateTypedAfterTShowOnRowOneWithTheNextRefresh) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));
  const int beeps = h.screen().beeps();

  h.type("t");
  ASSERT_TRUE(h.waitForTextAnywhere("  Time HH:MM:SS (UTC): ? ")) << h.screenText();
  // The prompt starts with the time now, at row 23, column 1.
  EXPECT_TRUE(std::regex_match(h.text(23, 1, 8), std::regex("\\d\\d:\\d\\d:\\d\\d")))
      << h.screenText();
  EXPECT_EQ(h.text(23, 9, 25), "  Time HH:MM:SS (UTC): ? ");
  EXPECT_EQ(h.fg(23, 9), kYellow);
  EXPECT_EQ(h.bg(23, 9), kBlue);
  EXPECT_GT(h.screen().beeps(), beeps);
  h.type("7:08:09");
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(23, 11, "  Date MM/DD/YY: ? ")) << h.screenText();
  EXPECT_TRUE(std::regex_match(h.text(23, 1, 10), std::regex("\\d\\d-\\d\\d-\\d{4}")));
  h.type("12/31/99");
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(23, 1, std::string(79, ' '))) << h.screenText();

  ASSERT_TRUE(h.waitForText(1, 20, "12-31-1999  07:08:", Ms{15'000})) << h.screenText();
  // The typed time runs on from 07:08:09; how late the refresh comes is bounded by the wait.
  const int seconds = std::stoi(h.text(1, 38, 2));
  EXPECT_GE(seconds, 9);
  // Still at the main menu, with the marker back.
  EXPECT_EQ(h.glyph(15, 57), kFullBlock);
}

TEST(Clock, TwoDigitYearsBelowEightyAreThisCentury) {
  // At the start-up prompts: the main screen shows the date typed, and the program goes on.
  for (const auto& [typed, shown] :
       {std::pair{"12/25/26", "12-25-2026"}, std::pair{"1-1-00", "01-01-2000"},
        std::pair{"3/4/80", "03-04-1980"}}) {
    SCOPED_TRACE(typed);
    Harness h;
    h.startSim({"--address", "auto", "--fast"});
    h.writeFile("CONFIG.QLN", configChoosing(kIc751aNumber));
    h.startQuillon();
    ASSERT_TRUE(h.waitForTextAnywhere("Time HH:MM:SS (UTC): ? ")) << h.screenText();
    h.type(keys::kEnter);
    ASSERT_TRUE(h.waitForTextAnywhere("Date MM/DD/YY: ? ")) << h.screenText();
    h.type(typed);
    h.type(keys::kEnter);
    ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
    EXPECT_EQ(h.text(1, 20, 10), shown) << h.screenText();
  }
}

TEST(RadioMenu, ChoosingEightSelectsTheIc751aWhoseAddressTheNextReadGoesTo) {
  Harness h;
  h.startSim({"--address", "1C", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));

  h.type("r");
  // The block at the input position is the last thing drawn.
  ASSERT_TRUE(h.waitForText(20, 44, "\u2588")) << h.screenText();
  expectText(h, {4, 37, "[ RADIO MENU ]", kBrightWhite, kBlue});
  expectText(h, {4, 1, "Selected: IC-735          ", 13, kBlue});
  expectText(h, {6, 25, " 1. IC-275A/E/H     ", kMagenta, kBlue});
  expectText(h, {13, 25, " 8. *IC-751A        ", kMagenta, kBlue});
  expectText(h, {18, 25, "13. *IC-R71A/E/D    ", kMagenta, kBlue});
  expectText(h, {20, 25, "Input Menu Choice: ", kYellow, kBlue});
  EXPECT_EQ(h.glyph(20, 44), kFullBlock);
  EXPECT_EQ(h.text(1, 1, 19), "Quillon V.3.3a     ");
  EXPECT_TRUE(std::regex_match(h.text(1, 20, 20), kClockText)) << h.screenText();
  EXPECT_EQ(h.fg(1, 1), kRed);

  h.type("8");
  ASSERT_TRUE(h.waitForText(20, 44, "8 ")) << h.screenText();
  h.type(keys::kEnter);
  // 22 characters: column 40 - 11.
  ASSERT_TRUE(h.waitForText(3, 29, "[ MAIN MENU *IC-751A ]")) << h.screenText();
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();

  h.type("0");
  ASSERT_TRUE(h.waitForHeard(commandFrame(0x1C, 0x03))) << h.screenText();
  ASSERT_TRUE(h.waitForHeard(commandFrame(0x1C, 0x04))) << h.screenText();
  for (const Heard& frame : h.heard()) EXPECT_EQ(frame.frame.substr(4, 2), "1C") << frame.frame;
}

TEST(RadioMenu, TheLineEditorTakesBackspaceIgnoresOddKeysAndEscEndsTheAnswer) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));
  h.type("r");
  ASSERT_TRUE(h.waitForText(20, 25, "Input Menu Choice: ")) << h.screenText();

  // Backspace on an empty answer echoes one blank over the block; the cursor stays hidden.
  ASSERT_TRUE(h.waitForText(20, 44, "\u2588")) << h.screenText();
  h.type("\x7f");
  ASSERT_TRUE(h.waitForText(20, 44, " ")) << h.screenText();
  EXPECT_FALSE(h.screen().cursorVisible());

  // Esc after text ends the answer like Enter; "ab" is no choice, so the question is asked
  // again: the old echo is gone and the block stands alone.
  h.type("ab");
  ASSERT_TRUE(h.waitForText(20, 44, "ab ")) << h.screenText();
  h.type(keys::kEsc);
  ASSERT_TRUE(h.waitForText(20, 44, "\u2588" + std::string(35, ' '))) << h.screenText();
  EXPECT_TRUE(h.waitForText(4, 37, "[ RADIO MENU ]"));

  // Backspace as xterm sends it (DEL) and as Ctrl+H; "{" lies past "z" and is ignored.
  h.type("12\x7f");
  ASSERT_TRUE(h.waitForText(20, 44, "1  ")) << h.screenText();
  h.type("x\b3{");
  ASSERT_TRUE(h.waitForText(20, 44, "13 ")) << h.screenText();
  h.type(keys::kEnter);
  // 26 characters: column 40 - 13.
  ASSERT_TRUE(h.waitForText(3, 27, "[ MAIN MENU *IC-R71A/E/D ]")) << h.screenText();
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();

  // Esc on an empty answer leaves the menu with the radio unchanged (and does not quit).
  h.type("r");
  ASSERT_TRUE(h.waitForText(4, 1, "Selected: *IC-R71A/E/D    ")) << h.screenText();
  h.type(keys::kEsc);
  ASSERT_TRUE(h.waitForText(3, 27, "[ MAIN MENU *IC-R71A/E/D ]")) << h.screenText();
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  h.type("0");
  EXPECT_TRUE(h.waitForHeard(commandFrame(0x1A, 0x03))) << h.screenText();
  EXPECT_FALSE(h.firstSeenAnywhere("Save them?"));
}

}  // namespace
}  // namespace e2e
