// Today's ICOM radios, named with QUILLON_RADIO, against the simulated radio playing each of them:
// with the bus echo on and off, band edges answered, refused or never answered, their ranges,
// their 99 memory channels and their modes beyond the six.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"
#include "e2e/rig_clients.hpp"

namespace e2e {
namespace {

using book::frequencySet;
using book::startQuillonWith;
using book::toRadio;

struct Range {
  int64_t lowerHz, upperHz;
};

struct NewerRadio {
  const char* name;
  uint8_t address;
  std::vector<Range> ranges;
  const char* mode;       // one it has beyond the six, as the simulator names it
  const char* modeField;  // the six columns of the mode field showing it
};

const NewerRadio kRadios[] = {
    {"IC-7300", 0x94, {{30'000, 74'800'000}}, "CW-R", " CW-R "},
    {"IC-705", 0xA4, {{30'000, 199'999'999}, {400'000'000, 470'000'000}}, "DV", " D V  "},
    {"IC-9700",
     0xA2,
     {{144'000'000, 148'000'000}, {430'000'000, 450'000'000}, {1'240'000'000, 1'300'000'000}},
     "DV",
     " D V  "},
    {"IC-7610", 0x98, {{30'000, 60'000'000}}, "PSK-R", "PSK-R "},
    {"IC-7100", 0x88, {{30'000, 199'999'999}, {400'000'000, 470'000'000}}, "RTTY-R", "RTTY-R"},
    {"IC-R8600", 0x96, {{10'000, 3'000'000'000}}, "WFM", " WFM  "},
};

std::string mhz(int64_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%11.5f", static_cast<double>(hz) / 1e6);
  return text;
}
std::string frequencyField(int64_t hz) {
  return mhz(hz) + " mHZ  ";
}
std::string edgesField(const Range& r) {
  return mhz(r.lowerHz) + " mHZ to " + mhz(r.upperHz) + " mHZ  ";
}
std::string typedMhz(int64_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(hz) / 1e6);
  return text;
}
// A frequency inside the range, away from its edges.
int64_t inside(const Range& r) {
  return r.lowerHz + (r.upperHz - r.lowerHz) / 3 / 1000 * 1000;
}

void startOn(Harness& h, const NewerRadio& radio, bool echo, const char* bandEdges) {
  h.startSim({"--model", radio.name, "--fast", "--log", "--echo", echo ? "on" : "off",
              "--band-edges", bandEdges});
  QuillonOptions options;
  options.env = {{"QUILLON_RADIO", radio.name}};
  ASSERT_TRUE(startQuillonWith(h, std::nullopt, std::move(options))) << h.screenText();
  ASSERT_TRUE(h.waitForTextAnywhere(std::string("[ MAIN MENU ") + radio.name + " ]"))
      << h.screenText();
}

// At the lower edge typed in, Down wraps to the upper edge and Up from there to the lower one:
// no frequency outside the range is ever sent.
void tuneAcrossBothEdges(Harness& h, const NewerRadio& radio, const Range& r) {
  h.type(keys::kCtrlHome);
  ASSERT_TRUE(h.waitForTextAnywhere("Input Frequency (mHZ): ")) << h.screenText();
  EXPECT_EQ(book::typeAndHear(h, typedMhz(r.lowerHz) + "\r", 1).front(),
            frequencySet(radio.address, r.lowerHz));
  EXPECT_EQ(book::typeAndHear(h, keys::kDown, 1).front(), frequencySet(radio.address, r.upperHz));
  EXPECT_EQ(book::typeAndHear(h, keys::kUp, 1).front(), frequencySet(radio.address, r.lowerHz));
  EXPECT_TRUE(h.waitForText(1, 43, frequencyField(r.lowerHz))) << h.screenText();
}

class NewerRadioTest : public ::testing::TestWithParam<std::tuple<NewerRadio, bool>> {};

// Band edges answered: the radio's own, range by range as it is tuned; a frequency read, the
// tuning keys at both edges of each range, the channel keys at 1, 99 and round, a mode beyond the
// six with its filter byte, and a VFO select, the screen the same with the echo and without.
TEST_P(NewerRadioTest, IsControlledAsTheCatalogsRadiosAre) {
  const auto& [radio, echo] = GetParam();
  Harness h;
  startOn(h, radio, echo, "answer");
  for (const Range& r : radio.ranges) {
    SCOPED_TRACE(edgesField(r));
    ASSERT_EQ(h.sim("dial " + typedMhz(inside(r))), "ok");
    h.type("b");
    ASSERT_TRUE(h.waitForText(1, 43, edgesField(r))) << h.screenText();
    h.type("z");  // an unassigned key reads the frequency
    ASSERT_TRUE(h.waitForText(1, 43, frequencyField(inside(r)))) << h.screenText();
    tuneAcrossBothEdges(h, radio, r);
  }

  // A mode beyond the six, broadcast and then read back after a VFO select, with the filter byte.
  ASSERT_EQ(h.sim(std::string("mode ") + radio.mode), "ok");
  EXPECT_TRUE(h.waitForText(2, 63, radio.modeField)) << h.screenText();
  ASSERT_EQ(h.sim("filter narrow"), "ok");
  EXPECT_EQ(book::typeAndHear(h, keys::kF7, 3).front(), toRadio(radio.address, "0700"));
  EXPECT_TRUE(h.waitForText(2, 63, radio.modeField)) << h.screenText();
  EXPECT_TRUE(h.waitForText(2, 74, "VFO A")) << h.screenText();
  EXPECT_EQ(book::typeAndHear(h, keys::kF8, 3).front(), toRadio(radio.address, "0701"));
  EXPECT_TRUE(h.waitForText(2, 74, "VFO B")) << h.screenText();
  EXPECT_NE(h.simState().find(" vfo=B"), std::string::npos) << h.simState();

  const auto channelFrame = [&](std::string_view key) {
    return book::typeAndHear(h, key, 3).front();
  };
  EXPECT_EQ(channelFrame(keys::kAltPgUp), toRadio(radio.address, "0801"));
  EXPECT_EQ(channelFrame(keys::kAltPgDn), toRadio(radio.address, "0899"));
  EXPECT_EQ(channelFrame(keys::kAltPgUp), toRadio(radio.address, "0801"));
  EXPECT_NE(h.simState().find(" channel=1"), std::string::npos) << h.simState();
}

// Band edges refused or never answered: the model's coverage, shown where band edges are shown,
// without a beep or "NG"; each range in turn as the radio is tuned into it, wrapping inside it;
// a typed frequency outside every range refused.
TEST_P(NewerRadioTest, WithoutBandEdgesFromTheRadioItsCoverageServes) {
  const auto& [radio, echo] = GetParam();
  for (const char* bandEdges : {"refuse", "silent"}) {
    SCOPED_TRACE(bandEdges);
    Harness h;
    startOn(h, radio, echo, bandEdges);
    ASSERT_EQ(h.sim("dial " + typedMhz(inside(radio.ranges.front()))), "ok");
    h.type("b");
    ASSERT_TRUE(h.waitForText(1, 43, edgesField(radio.ranges.front()))) << h.screenText();
    EXPECT_EQ(h.text(2, 60, 2), "  ");
    for (const Range& r : radio.ranges) {
      SCOPED_TRACE(edgesField(r));
      ASSERT_EQ(h.sim("dial " + typedMhz(inside(r))), "ok");
      ASSERT_TRUE(h.waitForText(1, 43, frequencyField(inside(r)))) << h.screenText();
      tuneAcrossBothEdges(h, radio, r);
    }
    const int64_t outside = radio.ranges.back().upperHz + 1'000'000;
    h.type(keys::kCtrlHome);
    ASSERT_TRUE(h.waitForTextAnywhere("Input Frequency (mHZ): ")) << h.screenText();
    const std::vector<std::string> sent = book::typeAndHear(h, typedMhz(outside) + "\r", 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], toRadio(radio.address, "02"));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, NewerRadioTest,
                         ::testing::Combine(::testing::ValuesIn(kRadios), ::testing::Bool()),
                         [](const auto& info) {
                           std::string n = std::get<0>(info.param).name;
                           std::string out;
                           for (char c : n)
                             if (c != '-') out += c;
                           return out + (std::get<1>(info.param) ? "_echo" : "_noEcho");
                         });

// The radio's own band edges are those of the range it is in: turned on its own panel into
// another of its ranges, it is followed there on the screen and by the sharing programs, and a
// frequency a sharing program sets or the operator types in another range tunes it there at once.
TEST(AnsweredBandEdges, TheRadioIsFollowedIntoAnotherOfItsRanges) {
  const NewerRadio& radio = kRadios[1];  // IC-705: HF to 200 MHz, and 70 cm
  ASSERT_STREQ(radio.name, "IC-705");
  Harness h;
  const int port = freeLoopbackPort();
  ASSERT_NO_FATAL_FAILURE(startSharing(h, port, {"--model", radio.name, "--baud", "19200", "--log"},
                                       {{"QUILLON_RADIO", radio.name}, {"QUILLON_BAUD", "19200"}}));
  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 43, edgesField(radio.ranges[0]))) << h.screenText();
  h.type("z");
  ASSERT_TRUE(h.waitForText(1, 43, frequencyField(14'200'000))) << h.screenText();

  ASSERT_EQ(h.sim("dial 435.0"), "ok");
  EXPECT_TRUE(h.waitForText(1, 43, frequencyField(435'000'000))) << h.screenText();
  const RigctlResult asked = runRigctl(h, port, {"f"});
  EXPECT_EQ(asked.out, "435000000\n") << asked.err;

  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 43, edgesField(radio.ranges[1]))) << h.screenText();
  const RigctlResult set = runRigctl(h, port, {"F", "currVFO", "14300000", "f", "currVFO"});
  EXPECT_EQ(set.out, "14300000\n") << set.err;
  EXPECT_TRUE(h.waitForText(1, 43, frequencyField(14'300'000))) << h.screenText();

  h.type(keys::kCtrlHome);
  ASSERT_TRUE(h.waitForTextAnywhere("Input Frequency (mHZ): ")) << h.screenText();
  EXPECT_EQ(book::typeAndHear(h, "435.1\r", 1).front(), frequencySet(radio.address, 435'100'000));
  EXPECT_TRUE(h.waitForText(1, 43, frequencyField(435'100'000))) << h.screenText();
}

// A book entry captured on 70 cm and recalled while the radio is on HF, with the HF edges the
// radio answered, tunes the radio to it: not to an edge of the HF range instead.
TEST(AnsweredBandEdges, ABookEntryInAnotherRangeIsRecalledThere) {
  const NewerRadio& radio = kRadios[1];  // IC-705: HF to 200 MHz, and 70 cm
  ASSERT_STREQ(radio.name, "IC-705");
  Harness h;
  ASSERT_NO_FATAL_FAILURE(startOn(h, radio, true, "answer"));
  ASSERT_EQ(h.sim("dial 435.0"), "ok");
  ASSERT_EQ(h.sim("mode FM"), "ok");
  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 43, edgesField(radio.ranges[1]))) << h.screenText();
  const std::vector<std::string> reads{toRadio(radio.address, "03"), toRadio(radio.address, "04")};
  EXPECT_EQ(book::typeAndHear(h, "z", 2), reads);  // an unassigned key reads frequency and mode
  ASSERT_TRUE(h.waitForText(1, 43, frequencyField(435'000'000))) << h.screenText();
  h.type("8");
  ASSERT_TRUE(
      h.waitForText(24, 7, "Will store in program memory  1 (ENTER or enter memory number): "))
      << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 7, "Input Freq. Description: ")) << h.screenText();
  h.type("70 cm\r");
  ASSERT_TRUE(h.waitForText(24, 1, std::string(79, ' '))) << h.screenText();

  ASSERT_EQ(h.sim("dial 14.2"), "ok");
  ASSERT_EQ(h.sim("mode USB"), "ok");
  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 43, edgesField(radio.ranges[0]))) << h.screenText();
  EXPECT_EQ(book::typeAndHear(h, "z", 2), reads);
  ASSERT_TRUE(h.waitForText(1, 43, frequencyField(14'200'000))) << h.screenText();
  EXPECT_EQ(book::typeAndHear(h, "6", 2), reads);
  ASSERT_TRUE(h.waitForText(24, 1, "Enter Menu Selection, or C, D, L: ")) << h.screenText();
  EXPECT_EQ(h.text(3, 1, 20), " 1)435.000F 70 cm   ");
  EXPECT_EQ(book::typeAndHear(h, "1\r", 2),
            (std::vector<std::string>{frequencySet(radio.address, 435'000'000),
                                      toRadio(radio.address, "0605")}));
  EXPECT_TRUE(h.waitForText(1, 43, frequencyField(435'000'000))) << h.screenText();
  const std::string state = h.simState();
  EXPECT_NE(state.find(" frequency=435.000000 mode=FM "), std::string::npos) << state;
}

// The radio named for the session is shown and used but not saved over the file's choice; a
// choice in the radio menu rules as usual and is saved.
TEST(SessionRadio, StandsInForTheFilesChoiceUntilTheRadioMenuChooses) {
  // The old layout's version line alone: radio 8, and something to save.
  const std::string config = book::configLines({R"(8,"Version 3.1a")"});
  for (const bool chooseInMenu : {false, true}) {
    SCOPED_TRACE(chooseInMenu ? "chosen in the menu" : "not chosen");
    Harness h;
    h.startSim({"--model", "IC-7300", "--fast", "--log"});
    QuillonOptions options;
    options.env = {{"QUILLON_RADIO", "94h"}};
    ASSERT_TRUE(startQuillonWith(h, config, std::move(options))) << h.screenText();
    ASSERT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-7300 ]")) << h.screenText();
    EXPECT_EQ(book::typeAndHear(h, "z", 1).front(), toRadio(0x94, "03"));
    if (chooseInMenu) {
      h.type("r");
      ASSERT_TRUE(h.waitForTextAnywhere("Selected: IC-7300")) << h.screenText();
      h.type("5\r");
      ASSERT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-735 ]")) << h.screenText();
      EXPECT_EQ(book::typeAndHear(h, "z", 1).front(), toRadio(0x04, "03"));
    }
    ASSERT_TRUE(book::quitSaving(h)) << h.screenText();
    const std::optional<std::string> saved = h.readFile("CONFIG.QLN");
    ASSERT_TRUE(saved);
    const std::string radioLine =
        std::string(chooseInMenu ? "5" : "8") + ",\"<- Initial Radio Choice\"\r\n";
    EXPECT_NE(saved->find(radioLine), std::string::npos) << *saved;
  }
}

TEST(SessionRadio, WorksAtTheLineSpeedItIsGiven) {
  Harness h;
  h.startSim({"--model", "IC-7610", "--baud", "115200", "--log"});
  QuillonOptions options;
  options.env = {{"QUILLON_RADIO", "ic7610"}, {"QUILLON_BAUD", "115200"}};
  ASSERT_TRUE(startQuillonWith(h, std::nullopt, std::move(options))) << h.screenText();
  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 43, "    0.03000 mHZ to    60.00000 mHZ  ")) << h.screenText();
  h.type("z");
  ASSERT_TRUE(h.waitForText(1, 43, "   14.20000 mHZ  ")) << h.screenText();
}

}  // namespace
}  // namespace e2e
