// Frequency and band-edge reads, the step keys and frequency entry of the real program, heard on
// the simulated radio's bus.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/screen_steps.hpp"

namespace e2e {
namespace {

using namespace screens;

constexpr unsigned kIc735 = 0x04;
constexpr unsigned kIc751a = 0x1C;
// Both simulated radios cover 0.1 to 30 MHz and start on 14.2 MHz USB.
constexpr std::string_view kShownEdges = "    0.10000 mHZ to    30.00000 mHZ  ";
constexpr int64_t kStartHz = 14'200'000;
// Three ticks of the 18.2 Hz clock, less a little for the simulator's own scheduling.
constexpr double kPacingMs = 3 * 1000 / 18.2 - 5;

// Where in heard() this frame is, from `from` on; -1 when it is not there.
int heardAt(const Harness& h, std::string_view frame, size_t from = 0) {
  for (size_t i = from; i < h.heard().size(); ++i)
    if (h.heard()[i].frame == frame) return static_cast<int>(i);
  return -1;
}

// The first frame heard from position `from` of heard() on, once it has come; empty when none.
std::string firstFrameFrom(Harness& h, size_t from) {
  const std::vector<std::string> frames = h.waitForFrames(from, 1);
  return frames.empty() ? std::string() : frames.front();
}

TEST(FrequencyRead, EveryKeyThatIsNoMenuChoiceReadsFrequencyThenModeAPacingWaitApart) {
  Harness h;
  // Paced at 1200 baud. The timing is under test, not collisions, which a late-scheduled
  // simulator on a loaded machine would make out of frames a real radio answers in time.
  h.startSim({"--address", "auto", "--log", "--no-collisions"});
  ASSERT_TRUE(startAtMainMenu(h));

  // A digit with no menu entry, Enter, Tab, a blank and an upper-case letter (Caps Lock).
  for (std::string_view key : {"0", "\r", "\t", " ", "B"}) {
    SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(key[0]));
    h.type(key);
    std::optional<int64_t> frequencyRead = h.waitForHeard(commandFrame(kIc735, 0x03));
    std::optional<int64_t> modeRead = h.waitForHeard(commandFrame(kIc735, 0x04));
    ASSERT_TRUE(frequencyRead) << h.screenText();
    ASSERT_TRUE(modeRead) << h.screenText();
    EXPECT_GE(*modeRead - *frequencyRead, kPacingMs);
    // The mode reply is shown whatever the band edges.
    ASSERT_TRUE(h.waitForText(2, 63, " USB  ")) << h.screenText();
  }
  // With both band edges still 0 no reported frequency is taken over or shown, and nothing
  // but reads went to the radio.
  ASSERT_TRUE(h.waitForQuietBus(Ms{300}));
  EXPECT_EQ(h.text(1, 43, 36), std::string(36, ' ')) << h.screenText();
  for (const Heard& frame : h.heard()) {
    if (frame.frame.substr(6, 2) != "E0") continue;  // the radio's own replies
    EXPECT_TRUE(frame.frame == commandFrame(kIc735, 0x03) ||
                frame.frame == commandFrame(kIc735, 0x04))
        << frame.frame;
  }
}

TEST(BandEdges, BIsAnsweredWithBothEdgesOnRowOneAndAFrequencyShownAfterCoversTheirLeftHalf) {
  Harness h;
  // Paced, and without collisions as above: the reply outlasts the pacing wait.
  h.startSim({"--address", "auto", "--log", "--no-collisions"});
  ASSERT_TRUE(startAtMainMenu(h));

  ASSERT_TRUE(readBandEdges(h, kIc735, kShownEdges));
  // In the working colours, not in reverse.
  EXPECT_EQ(h.fg(1, 43), 14);
  EXPECT_EQ(h.bg(1, 43), 1);
  EXPECT_EQ(h.fg(1, 78), 14);
  EXPECT_EQ(h.bg(1, 78), 1);
  EXPECT_EQ(h.glyph(15, 57), kFullBlock);

  // Now within the edges, the radio's frequency is taken over and shown in black on white,
  // and the upper edge is wiped.
  ASSERT_TRUE(readFrequencyShown(h, kStartHz));
  EXPECT_EQ(h.text(1, 43, 17), "   14.20000 mHZ  ");
  for (int col = 43; col <= 59; ++col) {
    EXPECT_EQ(h.fg(1, col), 0) << "column " << col;
    EXPECT_EQ(h.bg(1, col), 7) << "column " << col;
  }
  EXPECT_EQ(h.text(1, 60, 17), std::string(17, ' ')) << h.screenText();
  EXPECT_EQ(h.bg(1, 60), 1);
  ASSERT_TRUE(h.waitForText(2, 63, " USB  ")) << h.screenText();

  // The radio's own dial is followed too (its transceive broadcast).
  ASSERT_EQ(h.sim("dial 7.0345"), "ok");
  EXPECT_TRUE(h.waitForText(1, 43, shownFrequency(7'034'500))) << h.screenText();
}

struct Step {
  std::string_view name;
  std::string_view key;
  int64_t hz;  // the frequency sent, stepping on from the one before
};

TEST(StepKeys, EachStepKeySendsTheStepFromTheFrequencyShown) {
  Harness h;
  h.startSim({"--address", "1C", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h, configChoosing(kIc751aNumber)));
  ASSERT_TRUE(readBandEdges(h, kIc751a, kShownEdges));
  ASSERT_TRUE(readFrequencyShown(h, kStartHz));

  static constexpr Step kSteps[] = {
      {"Up", keys::kUp, 14'201'000},
      {"Down", keys::kDown, 14'200'000},
      {"Right", keys::kRight, 14'200'100},
      {"Left", keys::kLeft, 14'200'000},
      {"Shift+PgUp", keys::kShiftPgUp, 14'210'000},
      {"Shift+PgDn", keys::kShiftPgDn, 14'200'000},
      {"Ctrl+PgUp", keys::kCtrlPgUp, 15'200'000},
      {"Ctrl+PgDn", keys::kCtrlPgDn, 14'200'000},
      // Many steps on, the frequency has not crept by the 0.3 Hz added to each.
      {"Left", keys::kLeft, 14'199'900},
      {"Left", keys::kLeft, 14'199'800},
      {"Right", keys::kRight, 14'199'900},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const size_t from = h.heard().size();
    h.type(step.key);
    ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc751a, step.hz))) << h.screenText();
    // The echo of the frame is what the screen shows.
    ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(step.hz))) << h.screenText();
    ASSERT_TRUE(h.waitForText(2, 60, "OK")) << h.screenText();
    EXPECT_EQ(firstFrameFrom(h, from), frequencySetFrame(kIc751a, step.hz))
        << "nothing sent before it";
  }
  EXPECT_NE(h.simState().find("frequency=14.199900"), std::string::npos) << h.simState();
}

TEST(StepKeys, StepsPastEitherBandEdgeWrapToTheOtherWithABeep) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));

  // Before the edges are known both are 0: every step lands on 0 Hz.
  int beeps = h.screen().beeps();
  h.type(keys::kUp);
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc735, 0))) << h.screenText();
  EXPECT_TRUE(h.waitUntil([&] { return h.screen().beeps() > beeps; })) << "no beep";

  ASSERT_TRUE(readBandEdges(h, kIc735, kShownEdges));
  ASSERT_EQ(h.sim("dial 30"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(30'000'000))) << h.screenText();
  beeps = h.screen().beeps();
  h.type(keys::kUp);
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc735, 100'000))) << h.screenText();
  ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(100'000))) << h.screenText();
  EXPECT_TRUE(h.waitUntil([&] { return h.screen().beeps() > beeps; })) << "no beep";

  // On the lower edge itself, 0.1 kHz down goes round to the upper edge.
  beeps = h.screen().beeps();
  h.type(keys::kLeft);
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc735, 30'000'000))) << h.screenText();
  ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(30'000'000))) << h.screenText();
  EXPECT_TRUE(h.waitUntil([&] { return h.screen().beeps() > beeps; })) << "no beep";

  // Exactly on the upper edge after a step: the 0.3 Hz nudge puts it past, so it wraps too.
  ASSERT_EQ(h.sim("dial 29.9999"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(29'999'900))) << h.screenText();
  h.type(keys::kRight);
  EXPECT_TRUE(h.waitForHeard(frequencySetFrame(kIc735, 100'000))) << h.screenText();
}

struct TypedKey {
  std::string_view name;
  std::string_view bytes;
  int64_t hz;  // sent from 14.2 MHz
};

TEST(StepKeys, TheKeysWorkInEveryFormAnXtermSendsThemAndOtherCombinationsDoNothing) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));
  ASSERT_TRUE(readBandEdges(h, kIc735, kShownEdges));
  ASSERT_TRUE(readFrequencyShown(h, kStartHz));

  static constexpr TypedKey kForms[] = {
      // Application cursor mode.
      {"SS3 Up", "\x1bOA", 14'201'000},
      {"SS3 Down", "\x1bOB", 14'200'000},
      {"SS3 Right", "\x1bOC", 14'200'100},
      {"SS3 Left", "\x1bOD", 14'200'000},
      // The cursor keys act whatever the modifiers.
      {"Ctrl+Up", "\x1b[1;5A", 14'201'000},
      {"Shift+Down", "\x1b[1;2B", 14'200'000},
      {"Shift+PgUp", "\x1b[5;2~", 14'210'000},
      {"Shift+PgDn", "\x1b[6;2~", 14'200'000},
      {"Ctrl+PgUp", "\x1b[5;5~", 15'200'000},
      {"Ctrl+PgDn", "\x1b[6;5~", 14'200'000},
  };
  for (const TypedKey& key : kForms) {
    SCOPED_TRACE(key.name);
    h.type(key.bytes);
    ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc735, key.hz))) << h.screenText();
    ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(key.hz))) << h.screenText();
  }

  // PgUp, PgDn and Home bare or with a combination no binding has are neither bound keys nor
  // menu characters: the next frame is the read of the plain key typed after them.
  const size_t from = h.heard().size();
  for (std::string_view bytes : {"\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[5;6~", "\x1b[6;7~",
                                 "\x1b[1;2H", "\x1b[1;3H", "\x1b[5;4~"}) {
    h.type(bytes);
  }
  h.type("0");
  EXPECT_EQ(firstFrameFrom(h, from), commandFrame(kIc735, 0x03)) << h.screenText();

  // None of their bytes reached the menu as characters.
  for (const char* leaked : {"[", "~", ";", "H", "5", "6"})
    EXPECT_FALSE(h.firstSeen(15, 57, leaked)) << leaked;
  EXPECT_NE(h.simState().find("frequency=14.200000"), std::string::npos) << h.simState();
}

TEST(FrequencyEntry, CtrlHomeOutsideTheEdgesReadsThemAndATypedFrequencyThenTunes) {
  Harness h;
  h.startSim({"--address", "1C", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h, configChoosing(kIc751aNumber)));

  // Both edges are 0 after the start: 7.05 is outside them.
  int beeps = h.screen().beeps();
  h.type(keys::kCtrlHome);
  ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ? ")) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 27), std::string(27, ' '));
  h.type("7.05");
  ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ? 7.05")) << h.screenText();
  const size_t from = h.heard().size();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForHeard(commandFrame(kIc751a, 0x02))) << h.screenText();
  EXPECT_EQ(firstFrameFrom(h, from), commandFrame(kIc751a, 0x02)) << "tuned first";
  EXPECT_TRUE(h.waitUntil([&] { return h.screen().beeps() > beeps; })) << "no beep";
  ASSERT_TRUE(h.waitForText(1, 43, kShownEdges)) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 79), std::string(79, ' '));

  // The whole-line answer: Esc erases what was typed, Backspace (DEL from an xterm) the last
  // character.
  h.type(keys::kCtrlHome);
  ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ? ")) << h.screenText();
  h.type("39");
  ASSERT_TRUE(h.waitForText(23, 51, "? 39")) << h.screenText();
  h.type(keys::kEsc);
  ASSERT_TRUE(h.waitForText(23, 51, "?   ")) << h.screenText();
  h.type(
      "7.1\x7f"
      "05");
  ASSERT_TRUE(h.waitForText(23, 51, "? 7.05 ")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc751a, 7'050'000))) << h.screenText();
  ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(7'050'000))) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 79), std::string(79, ' '));
  EXPECT_NE(h.simState().find("frequency=7.050000"), std::string::npos) << h.simState();
}

TEST(FrequencyEntry, TheIc735IsAskedInKilohertzAndGetsAFourByteFrame) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));  // no configuration: the IC-735
  ASSERT_TRUE(readBandEdges(h, kIc735, kShownEdges));

  h.type("f");
  ASSERT_TRUE(h.waitForText(23, 25, "Input Frequency (kHZ): ? ")) << h.screenText();
  EXPECT_EQ(h.text(15, 57, 1), "f");
  h.type("14234.5\r");
  ASSERT_TRUE(
      h.waitForHeard("FEFE04E005"
                     "00452314"
                     "FD"))
      << h.screenText();
  ASSERT_TRUE(h.waitForText(1, 43, "   14.23450 mHZ  ")) << h.screenText();
  ASSERT_TRUE(h.waitForText(15, 57, "\u2588")) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 79), std::string(79, ' '));
}

TEST(FrequencyEntry, ANumberTakesAsManyCharactersAsAnyWholeLineAnswer) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  ASSERT_TRUE(startAtMainMenu(h));  // no configuration: the IC-735
  ASSERT_TRUE(readBandEdges(h, kIc735, kShownEdges));

  h.type("f");
  ASSERT_TRUE(h.waitForText(23, 25, "Input Frequency (kHZ): ? ")) << h.screenText();
  // Past the end of row 23: the echo goes on over row 24 and never beyond column 79.
  const std::string answer = std::string(30, ' ') + std::string(40, '0') + "7050";
  h.type(answer);
  ASSERT_TRUE(h.waitForText(24, 1, std::string(40, '0') + "7050 ")) << h.screenText();
  EXPECT_EQ(h.text(23, 25, 56), "Input Frequency (kHZ): ? " + std::string(31, ' '));
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc735, 7'050'000))) << h.screenText();
  ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(7'050'000))) << h.screenText();
  EXPECT_EQ(h.text(23, 1, 79), std::string(79, ' '));
  EXPECT_EQ(h.text(24, 1, 80), std::string(80, ' '));
}

TEST(FrequencyEntry, AFunctionKeyPressedWhileTheAnswerIsTypedStaysOutOfItAndActsRightAfterEnter) {
  for (std::string_view entry : {keys::kCtrlHome, std::string_view("f")}) {
    SCOPED_TRACE(entry == "f" ? "menu key f" : "Ctrl+Home");
    Harness h;
    h.startSim({"--address", "auto", "--fast", "--log"});
    ASSERT_TRUE(startAtMainMenu(h));
    ASSERT_TRUE(readBandEdges(h, kIc735, kShownEdges));

    h.type(entry);
    ASSERT_TRUE(h.waitForText(23, 25, "Input Frequency (kHZ): ? ")) << h.screenText();
    const size_t from = h.heard().size();
    h.type("1423");
    h.type(keys::kF2);
    h.type("4.5");
    ASSERT_TRUE(h.waitForText(23, 25, "Input Frequency (kHZ): ? 14234.5 ")) << h.screenText();
    EXPECT_EQ(heardAt(h, commandFrame(kIc735, 0x06, "01"), from), -1) << "served while typing";

    // The key's Mode Set goes out first, then the typed frequency.
    h.type(keys::kEnter);
    ASSERT_TRUE(h.waitForHeard(frequencySetFrame(kIc735, 14'234'500))) << h.screenText();
    EXPECT_EQ(firstFrameFrom(h, from), commandFrame(kIc735, 0x06, "01"));
    EXPECT_LT(heardAt(h, commandFrame(kIc735, 0x06, "01"), from),
              heardAt(h, frequencySetFrame(kIc735, 14'234'500), from));
    EXPECT_TRUE(h.waitForText(1, 43, "   14.23450 mHZ  ")) << h.screenText();
  }
}

}  // namespace
}  // namespace e2e
