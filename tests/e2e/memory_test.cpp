// The MemoryBook through the real program: capture from the radio, the frequency menu's list,
// recall by number and delete.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"

namespace e2e {
namespace {

using namespace book;

using Frames = std::vector<std::string>;

constexpr std::string_view kSelectionPrompt = "Enter Menu Selection, or C, D, L: ";
constexpr std::string_view kDeletePrompt = "Enter memory number to delete: ";

// Two entries of the IC-735 (address 4).
std::string twoEntryBook() {
  return currentHeader(5, 1, 2, 0) + configLines({
                                         R"(1,7.050000190734863,"LSB","Forty",4)",
                                         R"(2,14.19999980926514,"USB","Twenty",4)",
                                     });
}

// Row 2 after a recall: the number, two blanks and the description, up to where the status
// fields begin.
std::string recallLine(std::string_view numberAndDescription) {
  std::string line(numberAndDescription);
  line.resize(42, ' ');
  return line;
}

TEST(MemoryBook, CaptureStoresTheRadiosFrequencyModeAndDescriptionAndRecallTunesBack) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, std::nullopt)) << h.screenText();
  ASSERT_TRUE(readIc735BandEdges(h)) << h.screenText();
  ASSERT_EQ(h.sim("dial 14.2001"), "ok");
  ASSERT_EQ(h.sim("mode USB"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "   14.20010 mHZ  ")) << h.screenText();
  ASSERT_TRUE(h.waitForText(2, 63, " USB  ")) << h.screenText();

  h.type("8");
  ASSERT_TRUE(
      h.waitForText(24, 7, "Will store in program memory  1 (ENTER or enter memory number): "))
      << h.screenText();
  // Enter takes the offered entry; the mode comes from a fresh Mode Read.
  EXPECT_EQ(typeAndHear(h, keys::kEnter, 1), Frames{toRadio(0x04, "04")});
  ASSERT_TRUE(h.waitForText(24, 7, "Input Freq. Description: ")) << h.screenText();
  h.type("Twenty metres");
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 1, std::string(79, ' '))) << h.screenText();

  // The radio moves away; recalling the entry must bring it back.
  ASSERT_EQ(h.sim("dial 7.1"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "    7.10000 mHZ  ")) << h.screenText();

  EXPECT_EQ(typeAndHear(h, "6", 2), (Frames{toRadio(0x04, "03"), toRadio(0x04, "04")}));
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  EXPECT_EQ(h.text(3, 1, 20), " 1) 14.200U Twenty  ");
  EXPECT_EQ(h.text(4, 1, 20), std::string(20, ' '));
  // The radio's name in bright white, the list in magenta, the prompts in yellow, all on blue.
  EXPECT_EQ(h.text(1, 1, 16), "IC-735          ");
  EXPECT_EQ(std::pair(h.fg(1, 1), h.bg(1, 1)), std::pair(15, 1));
  EXPECT_EQ(std::pair(h.fg(3, 5), h.bg(3, 5)), std::pair(5, 1));
  EXPECT_EQ(std::pair(h.fg(24, 1), h.bg(24, 1)), std::pair(14, 1));

  // 14.2001 MHz held in single precision is 14.20009994... and goes out as 14 200 100 Hz.
  EXPECT_EQ(typeAndHear(h, "1\r", 2),
            (Frames{frequencySet(0x04, 14'200'100), toRadio(0x04, "0601")}));
  ASSERT_TRUE(h.waitForText(2, 1, recallLine(" 1  Twenty metres"))) << h.screenText();
  const std::string state = h.simState();
  EXPECT_NE(state.find("vfo=A frequency=14.200100 mode=USB "), std::string::npos) << state;
  // The answer is wiped and the input marker is back for the next number.
  EXPECT_TRUE(h.waitForText(24, 35, "\u2588" + std::string(15, ' '))) << h.screenText();
}

TEST(MemoryBook, RecallOfAnotherRadiosEntrySwitchesToThatRadioFirst) {
  Harness h;
  // Entry 1 was captured from the IC-751A at address 1Ch (28).
  ASSERT_TRUE(startWithConfig(
      h, currentHeader(5, 1, 2, 0) + configLines({R"(1,14.19999980926514,"USB","Other rig",28)"})))
      << h.screenText();
  EXPECT_EQ(typeAndHear(h, "6", 2), (Frames{toRadio(0x04, "03"), toRadio(0x04, "04")}));
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 16), "IC-735          ");
  EXPECT_EQ(h.text(3, 1, 20), " 1) 14.200U Other r ");

  // Band edges of the new radio first, then its five-byte frequency and the mode.
  EXPECT_EQ(typeAndHear(h, "1\r", 3),
            (Frames{toRadio(0x1C, "02"), frequencySet(0x1C, 14'200'000), toRadio(0x1C, "0601")}));
  ASSERT_TRUE(h.waitForText(2, 1, recallLine(" 1  Other rig"))) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 16), "*IC-751A        ");

  // The main menu now names the new radio.
  h.type("x\r");
  EXPECT_TRUE(h.waitForTextAnywhere("[ MAIN MENU *IC-751A ]")) << h.screenText();
}

TEST(MemoryBook, DeleteEmptiesTheEntryAndTheSaveLeavesItOut) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, twoEntryBook())) << h.screenText();
  h.type("6");
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  EXPECT_EQ(h.text(3, 1, 20), " 1)  7.050L Forty   ");
  EXPECT_EQ(h.text(4, 1, 20), " 2) 14.200U Twenty  ");

  h.type("D\r");
  ASSERT_TRUE(h.waitForText(24, 7, kDeletePrompt)) << h.screenText();
  h.type("1\r");
  ASSERT_TRUE(h.waitForText(3, 1, " 2) 14.200U Twenty  ")) << h.screenText();
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  EXPECT_EQ(h.text(4, 1, 20), std::string(20, ' '));
  // A deleted entry is not recalled: its number leaves the menu.
  h.type("1\r");
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();

  ASSERT_TRUE(quitSaving(h)) << h.screenText();
  EXPECT_EQ(h.readFile("CONFIG.QLN"),
            currentHeader(5, 1, 2, 0) + configLines({R"(2,14.19999980926514,"USB","Twenty",4)"}));
}

TEST(MemoryBook, DeleteOfANumberAboveNinetyNineTouchesNothing) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, twoEntryBook())) << h.screenText();
  h.type("6");
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  h.type("D\r");
  ASSERT_TRUE(h.waitForText(24, 7, kDeletePrompt)) << h.screenText();
  h.type("150\r");
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  EXPECT_EQ(h.text(3, 1, 20), " 1)  7.050L Forty   ");
  EXPECT_EQ(h.text(4, 1, 20), " 2) 14.200U Twenty  ");

  // Nothing changed, so leaving asks no question and the file stays as it was.
  h.type("x\r");
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  h.type(keys::kEsc);
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  EXPECT_FALSE(h.firstSeen(21, 1, kSaveQuestion));
  EXPECT_EQ(h.readFile("CONFIG.QLN"), twoEntryBook());
}

// An address outside the bus's one byte (a hand-edited file) names no radio: the entry is tuned
// on the radio in use, not on the radio at the address cut to a byte (284 and -228 would both
// be the IC-751A at 1Ch), and a save writes the value back as it was loaded.
class OutOfRangeAddress : public ::testing::TestWithParam<int> {};

TEST_P(OutOfRangeAddress, IsRecalledOnTheCurrentRadioAndKeptForTheSave) {
  const std::string entry1 =
      "1,14.19999980926514,\"USB\",\"Odd rig\"," + std::to_string(GetParam());
  const std::string entry2 = R"(2,7.050000190734863,"LSB","Forty",4)";
  Harness h;
  ASSERT_TRUE(startWithConfig(h, currentHeader(5, 1, 2, 0) + configLines({entry1, entry2})))
      << h.screenText();
  ASSERT_TRUE(readIc735BandEdges(h)) << h.screenText();
  EXPECT_EQ(typeAndHear(h, "6", 2), (Frames{toRadio(0x04, "03"), toRadio(0x04, "04")}));
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();

  // No band edges of another radio: the frequency and the mode go to the IC-735 at once.
  EXPECT_EQ(typeAndHear(h, "1\r", 2),
            (Frames{frequencySet(0x04, 14'200'000), toRadio(0x04, "0601")}));
  ASSERT_TRUE(h.waitForText(2, 1, recallLine(" 1  Odd rig"))) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 16), "IC-735          ");

  // Deleting entry 2 makes a save worth asking for.
  h.type("D\r");
  ASSERT_TRUE(h.waitForText(24, 7, kDeletePrompt)) << h.screenText();
  h.type("2\r");
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  h.type("x\r");
  ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
  ASSERT_TRUE(quitSaving(h)) << h.screenText();
  EXPECT_EQ(h.readFile("CONFIG.QLN"), currentHeader(5, 1, 2, 0) + configLines({entry1}));
}

INSTANTIATE_TEST_SUITE_P(MemoryBook, OutOfRangeAddress, ::testing::Values(284, -228),
                         [](const auto& info) {
                           return (info.param < 0 ? "minus" : "") +
                                  std::to_string(std::abs(info.param));
                         });

}  // namespace
}  // namespace e2e
