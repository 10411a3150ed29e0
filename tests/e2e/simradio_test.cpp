// The simulated radio, driven through its pseudo-terminal as a controller would drive it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string compact(std::string_view hex) {
  std::string out;
  for (char c : hex)
    if (c != ' ') out += c;
  return out;
}

// A request and what the radio answers after the echo ("" for nothing but the echo).
struct Exchange {
  const char* request;
  const char* reply;
};

class SimRadioTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> args) {
    h.startSim(std::move(args));
    h.openBus();
  }

  // Each request comes back first as its own echo, then the radio's reply.
  void run(const std::vector<Exchange>& script) {
    for (const Exchange& x : script) {
      SCOPED_TRACE(x.request);
      std::string request = compact(x.request), reply = compact(x.reply);
      h.busWrite(request);
      if (echoes) {
        ASSERT_EQ(h.busRead(request.size() / 2), request) << "echo";
      }
      if (!reply.empty()) {
        EXPECT_EQ(h.busRead(reply.size() / 2), reply);
      }
    }
    // Nothing more than the script said.
    EXPECT_EQ(h.busReadFor(Ms(100)), "");
  }

  Harness h;
  bool echoes = true;  // today's radios do not echo unless asked to
};

TEST_F(SimRadioTest, Ic751aAnswersReadsWithFiveByteFieldsAndAFilterByte) {
  start({"--address", "1C", "--fast"});
  run({
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 00 00 20 14 00 FD"},
      {"FE FE 1C E0 04 FD", "FE FE E0 1C 04 01 01 FD"},
      {"FE FE 1C E0 02 FD", "FE FE E0 1C 02 00 00 10 00 00 2D 00 00 00 30 00 FD"},
      {"FE FE 1C E0 0C FD", "FE FE E0 1C 0C 00 00 00 FD"},
      // Another station's frame is heard but not answered.
      {"FE FE 1A E0 03 FD", ""},
  });
}

TEST_F(SimRadioTest, Ic735UsesFourByteFieldsAndAModeByteAlone) {
  start({"--address", "04", "--fast"});
  run({
      {"FE FE 04 E0 03 FD", "FE FE E0 04 03 00 00 20 14 FD"},
      {"FE FE 04 E0 04 FD", "FE FE E0 04 04 01 FD"},
      {"FE FE 04 E0 02 FD", "FE FE E0 04 02 00 00 10 00 2D 00 00 00 30 FD"},
      {"FE FE 04 E0 05 00 00 05 07 FD", "FE FE E0 04 FB FD"},
      {"FE FE 04 E0 03 FD", "FE FE E0 04 03 00 00 05 07 FD"},
      // A five-byte field is not this radio's.
      {"FE FE 04 E0 05 00 00 05 07 00 FD", "FE FE E0 04 FA FD"},
  });
}

TEST_F(SimRadioTest, IcR7000ReportsSideBandAsModeFiveFilterZero) {
  start({"--address", "08", "--fast"});
  run({
      {"FE FE 08 E0 04 FD", "FE FE E0 08 04 05 01 FD"},
      {"FE FE 08 E0 06 01 FD", "FE FE E0 08 FB FD"},
      {"FE FE 08 E0 04 FD", "FE FE E0 08 04 05 00 FD"},
  });
}

TEST_F(SimRadioTest, IcR7000TakesSideBandInTheFormItReportsAndHasNoCwOrRtty) {
  start({"--address", "08", "--fast"});
  run({
      {"FE FE 08 E0 06 05 00 FD", "FE FE E0 08 FB FD"},
      {"FE FE 08 E0 04 FD", "FE FE E0 08 04 05 00 FD"},
      {"FE FE 08 E0 06 02 FD", "FE FE E0 08 FB FD"},
      {"FE FE 08 E0 04 FD", "FE FE E0 08 04 02 01 FD"},
      {"FE FE 08 E0 06 03 FD", "FE FE E0 08 FA FD"},
      {"FE FE 08 E0 06 04 01 FD", "FE FE E0 08 FA FD"},
  });
  EXPECT_EQ(h.sim("mode CW"), "error not a mode of the IC-R7000");
}

// The modes each model has: a mode it lacks is refused from the bus and from the front panel.
TEST(SimRadioModes, EachModelRefusesTheModesItLacks) {
  struct Case {
    const char* address;
    std::vector<const char*> accepted;
    std::vector<const char*> refused;
  };
  const Case cases[] = {
      // The IC-735 has no RTTY.
      {"04", {"00", "01", "02", "03", "05"}, {"04", "06", "07"}},
      {"1C", {"00", "01", "02", "03", "04", "05"}, {"06", "07"}},
      {"10", {"00", "01", "03", "05"}, {"02", "04"}},
      {"24", {"00", "01", "03", "05"}, {"02", "04"}},
      // The IC-R7000 has wide FM, and no CW or RTTY.
      {"08", {"00", "01", "02", "05", "06"}, {"03", "04", "07"}},
      // Today's radios: the reversed modes, wide FM, D-STAR and PSK where they have them.
      {"94", {"04", "07", "08"}, {"06", "12", "17"}},
      {"A4", {"06", "07", "08", "17"}, {"12"}},
      {"A2", {"07", "08", "17"}, {"06", "12"}},
      {"98", {"07", "08", "12", "13"}, {"06", "17"}},
      {"88", {"07", "08", "17"}, {"06", "12"}},
      {"96", {"06", "07", "08", "17"}, {"12", "13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Harness h;
    h.startSim({"--address", c.address, "--fast", "--echo", "on"});
    h.openBus();
    const std::string to = std::string("FEFE") + c.address + "E006";
    const std::string answer = std::string("FEFEE0") + c.address;
    for (const char* mode : c.accepted) {
      h.busWrite(to + mode + "FD");
      EXPECT_EQ(h.busRead(13), to + mode + "FD" + answer + "FBFD") << mode;
    }
    for (const char* mode : c.refused) {
      h.busWrite(to + mode + "FD");
      EXPECT_EQ(h.busRead(13), to + mode + "FD" + answer + "FAFD") << mode;
    }
  }
}

TEST_F(SimRadioTest, IcR7000RefusesTheGapBetweenItsRanges) {
  start({"--address", "08", "--fast"});
  run({
      {"FE FE 08 E0 05 00 00 00 99 09 FD", "FE FE E0 08 FB FD"},  // 999 MHz
      {"FE FE 08 E0 05 00 00 00 10 10 FD", "FE FE E0 08 FA FD"},  // 1010 MHz
      {"FE FE 08 E0 05 00 00 00 30 10 FD", "FE FE E0 08 FB FD"},  // 1030 MHz
      {"FE FE 08 E0 03 FD", "FE FE E0 08 03 00 00 00 30 10 FD"},
  });
  EXPECT_EQ(h.sim("dial 1010"), "error outside the band edges");
}

// Today's command set, on the IC-7300: the radio's identity, both VFOs without switching,
// split, PTT, data mode, and 99 channels.
TEST_F(SimRadioTest, Ic7300AnswersTodaysCommands) {
  start({"--model", "IC-7300", "--fast"});
  echoes = false;
  run({
      {"FE FE 94 E0 19 00 FD", "FE FE E0 94 19 00 94 FD"},
      {"FE FE 94 E0 19 01 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 03 FD", "FE FE E0 94 03 00 00 20 14 00 FD"},
      {"FE FE 94 E0 04 FD", "FE FE E0 94 04 01 01 FD"},
      // Inside its range and beyond it (74.8 MHz).
      {"FE FE 94 E0 05 00 00 80 74 00 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 05 00 00 90 74 00 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 05 00 00 00 50 00 FD", "FE FE E0 94 FB FD"},
      // Modes with and without the filter; reversed CW is one of its own, wide FM is not.
      {"FE FE 94 E0 06 07 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 04 FD", "FE FE E0 94 04 07 01 FD"},
      {"FE FE 94 E0 06 01 02 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 04 FD", "FE FE E0 94 04 01 02 FD"},
      {"FE FE 94 E0 06 06 FD", "FE FE E0 94 FA FD"},
      // Data mode.
      {"FE FE 94 E0 1A 06 FD", "FE FE E0 94 1A 06 00 02 FD"},
      {"FE FE 94 E0 1A 06 01 01 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 1A 06 FD", "FE FE E0 94 1A 06 01 01 FD"},
      {"FE FE 94 E0 1A 06 04 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 1A 05 00 01 FD", "FE FE E0 94 FA FD"},
      // The unselected VFO set and read without switching to it.
      {"FE FE 94 E0 25 01 00 00 10 07 00 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 25 01 FD", "FE FE E0 94 25 01 00 00 10 07 00 FD"},
      {"FE FE 94 E0 25 00 FD", "FE FE E0 94 25 00 00 00 00 50 00 FD"},
      {"FE FE 94 E0 25 01 00 00 00 75 00 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 26 01 FD", "FE FE E0 94 26 01 01 00 01 FD"},
      {"FE FE 94 E0 26 01 03 00 02 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 26 01 FD", "FE FE E0 94 26 01 03 00 02 FD"},
      {"FE FE 94 E0 26 00 06 00 01 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 26 02 FD", "FE FE E0 94 FA FD"},
      // Swap, then equalise; no main and sub receivers on this one.
      {"FE FE 94 E0 07 B0 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 03 FD", "FE FE E0 94 03 00 00 10 07 00 FD"},
      {"FE FE 94 E0 07 A0 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 25 01 FD", "FE FE E0 94 25 01 00 00 10 07 00 FD"},
      {"FE FE 94 E0 07 D1 FD", "FE FE E0 94 FA FD"},
      // Split and PTT keep their state.
      {"FE FE 94 E0 0F FD", "FE FE E0 94 0F 00 FD"},
      {"FE FE 94 E0 0F 01 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 0F FD", "FE FE E0 94 0F 01 FD"},
      {"FE FE 94 E0 0F 02 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 1C 00 FD", "FE FE E0 94 1C 00 00 FD"},
      {"FE FE 94 E0 1C 00 01 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 1C 00 FD", "FE FE E0 94 1C 00 01 FD"},
      {"FE FE 94 E0 1C 00 02 FD", "FE FE E0 94 FA FD"},
      // Channels 1 to 99: one byte below 100, two from 100 up, where it has none.
      {"FE FE 94 E0 08 99 FD", "FE FE E0 94 FB FD"},
      {"FE FE 94 E0 03 FD", "FE FE E0 94 03 FF FD"},
      {"FE FE 94 E0 08 01 00 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 08 00 FD", "FE FE E0 94 FA FD"},
      {"FE FE 94 E0 07 FD", "FE FE E0 94 FB FD"},
  });
  EXPECT_EQ(h.simState(),
            "address=94 model=IC-7300 vfo=A frequency=7.100000 mode=CW filter=narrow offset=0.0000 "
            "memory=off channel=99 scan=off split=on ptt=on data=off vfoa=7.100000 "
            "vfob=7.100000");
}

TEST_F(SimRadioTest, Ic9700HasThreeBandsAndAMainAndSubReceiver) {
  start({"--model", "IC-9700", "--fast"});
  echoes = false;
  run({
      // The edges of the band it is tuned to.
      {"FE FE A2 E0 02 FD", "FE FE E0 A2 02 00 00 00 44 01 2D 00 00 00 48 01 FD"},
      {"FE FE A2 E0 05 00 00 00 35 04 FD", "FE FE E0 A2 FB FD"},
      {"FE FE A2 E0 02 FD", "FE FE E0 A2 02 00 00 00 30 04 2D 00 00 00 50 04 FD"},
      // Between its bands.
      {"FE FE A2 E0 05 00 00 00 00 02 FD", "FE FE E0 A2 FA FD"},
      {"FE FE A2 E0 05 00 00 00 70 12 FD", "FE FE E0 A2 FB FD"},
      {"FE FE A2 E0 06 17 01 FD", "FE FE E0 A2 FB FD"},
      {"FE FE A2 E0 07 D1 FD", "FE FE E0 A2 FB FD"},
      {"FE FE A2 E0 03 FD", "FE FE E0 A2 03 00 00 00 45 01 FD"},
      {"FE FE A2 E0 07 D0 FD", "FE FE E0 A2 FB FD"},
      {"FE FE A2 E0 04 FD", "FE FE E0 A2 04 17 01 FD"},
  });
  EXPECT_NE(h.simState().find(" vfo=A frequency=1270.000000 "), std::string::npos);
}

TEST_F(SimRadioTest, IcR8600ReceivesUpTo3GhzAndHasNoTransmitter) {
  start({"--model", "ic-r8600", "--fast"});
  echoes = false;
  run({
      {"FE FE 96 E0 05 00 00 00 99 29 FD", "FE FE E0 96 FB FD"},
      {"FE FE 96 E0 05 00 00 00 01 30 FD", "FE FE E0 96 FA FD"},
      {"FE FE 96 E0 06 06 FD", "FE FE E0 96 FB FD"},
      {"FE FE 96 E0 1C 00 FD", "FE FE E0 96 FA FD"},
      {"FE FE 96 E0 1C 00 01 FD", "FE FE E0 96 FA FD"},
      {"FE FE 96 E0 19 00 FD", "FE FE E0 96 19 00 96 FD"},
  });
}

// A band-edge read answered, refused or left unanswered, so that a controller's handling of
// each can be tried.
TEST(SimRadioBandEdges, AnsweredRefusedOrUnansweredAsChosen) {
  struct Case {
    const char* choice;
    const char* reply;
  };
  const Case cases[] = {
      {"answer",
       "FEFEE094020000030000"
       "2D"
       "0000807400FD"},
      {"refuse", "FEFEE094FAFD"},
      {"silent", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    Harness h;
    h.startSim({"--model", "IC-7300", "--fast", "--band-edges", c.choice});
    h.openBus();
    h.busWrite("FEFE94E002FD");
    EXPECT_EQ(h.busReadFor(Ms(200)), c.reply);
    // Every other command is answered as before.
    h.busWrite("FEFE94E01C00FD");
    EXPECT_EQ(h.busRead(8), "FEFEE0941C0000FD");
  }
}

// The catalog's radios sit on a one-wire bus that echoes; today's radios are driven over USB,
// which does not. Either can be turned round.
TEST(SimRadioEcho, OnForTheCatalogOffForTodaysRadiosUnlessChosen) {
  struct Case {
    std::vector<std::string> args;
    const char* address;
    bool echo;
  };
  const Case cases[] = {
      {{"--address", "1C"}, "1C", true},
      {{"--address", "1C", "--echo", "off"}, "1C", false},
      {{"--model", "IC-705"}, "A4", false},
      {{"--address", "A4", "--echo", "on"}, "A4", true},
  };
  for (const Case& c : cases) {
    Harness h;
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args.back());
    args.push_back("--fast");
    h.startSim(args);
    h.openBus();
    const std::string request = std::string("FEFE") + c.address + "E003FD";
    h.busWrite(request);
    const std::string reply = std::string("FEFEE0") + c.address + "030000201400FD";
    EXPECT_EQ(h.busReadFor(Ms(200)), (c.echo ? request : "") + reply);
  }
}

TEST_F(SimRadioTest, ModeRepliesWithOrWithoutTheFilterByteAsChosen) {
  start({"--address", "04", "--fast", "--mode-reply", "filter"});
  run({{"FE FE 04 E0 04 FD", "FE FE E0 04 04 01 01 FD"}});
  Harness bare;
  bare.startSim({"--address", "1C", "--fast", "--mode-reply", "bare"});
  bare.openBus();
  bare.busWrite("FEFE1CE004FD");
  EXPECT_EQ(bare.busRead(13), "FEFE1CE004FDFEFEE01C0401FD");
}

TEST_F(SimRadioTest, AnEmptyChannelAsAWholeFieldOfFfWhenAsked) {
  start({"--address", "1C", "--fast", "--empty-channel", "full"});
  run({
      {"FE FE 1C E0 08 05 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 FF FF FF FF FF FD"},
  });
}

// At the line's pace, a controller that starts while the radio is still answering garbles both
// on the wire: the radio drops the frame it could not hear and puts the jam code on the bus.
TEST_F(SimRadioTest, AFrameThatMeetsTheRadiosReplyCollidesAndIsJammed) {
  start({"--address", "04", "--log"});
  h.busWrite("FEFE04E002FD");
  // The echo, then the first bytes of the 15-byte band-edge reply: 100 ms of it are still to come.
  ASSERT_EQ(h.busRead(9), "FEFE04E002FDFEFEE0");
  h.busWrite("FEFE04E003FD");
  const std::string rest = h.busReadFor(Ms(400));
  EXPECT_TRUE(rest.ends_with("FCFCFCFCFC")) << rest;
  EXPECT_EQ(rest.find("FEFE04E003FD"), std::string::npos) << rest;  // no clean echo
  EXPECT_EQ(rest.find("E00403"), std::string::npos) << rest;        // and no answer
  ASSERT_TRUE(h.waitForCollisions(1));
  EXPECT_EQ(h.collisions()[0].cause, "overlap");
  // Once the bus is quiet the same frame goes through.
  h.busWrite("FEFE04E003FD");
  EXPECT_EQ(h.busRead(16), "FEFE04E003FDFEFEE0040300002014FD");
}

// One collision at a chosen moment: the frame after the first N, or the next one when asked.
// The radio starts a report of its own in the same byte time, both garble on the wire, the
// radio drops the frame and jams; the frames before and after go through. Even with accidental
// collisions off.
TEST(SimRadioCollideOnPurpose, TheChosenFrameAloneCollidesAndTheLogNamesIt) {
  struct Case {
    std::vector<std::string> args;
    bool byCommand;
  };
  const Case cases[] = {
      {{"--collide-once-after", "1"}, false},
      {{"--collide-once-after", "1", "--no-collisions"}, false},
      {{}, true},
  };
  const std::string request = "FEFE94E003FD", reply = "FEFEE094030000201400FD";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byCommand ? "collide" : c.args.back());
    Harness h;
    std::vector<std::string> args = {"--model", "IC-7300", "--baud", "19200", "--log"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    h.startSim(args);
    h.openBus();
    h.busWrite(request);
    EXPECT_EQ(h.busRead(11), reply);
    ASSERT_TRUE(h.waitForHeard(request));
    if (c.byCommand) {
      ASSERT_EQ(h.sim("collide"), "ok");
    }
    // The wire carries the AND of the request and the radio's 11-byte report, then the jam.
    h.busWrite(request);
    const std::string garbled = h.busRead(16);
    EXPECT_TRUE(garbled.ends_with("FCFCFCFCFC")) << garbled;
    EXPECT_EQ(garbled.find(reply), std::string::npos) << garbled;
    ASSERT_TRUE(h.waitForCollisions(1)) << garbled;
    EXPECT_EQ(h.collisions()[0].cause, "forced");
    // The request's bytes, each ANDed with the report's.
    EXPECT_EQ(h.collisions()[0].wire, "FEFE00800000");
    // Once only.
    h.busWrite(request);
    EXPECT_EQ(h.busRead(11), reply);
    EXPECT_EQ(h.busReadFor(Ms(100)), "");
    EXPECT_EQ(h.collisions().size(), 1u);
  }
  Harness fast;
  fast.startSim({"--model", "IC-7300", "--fast"});
  EXPECT_EQ(fast.sim("collide"), "error no collision on an unpaced bus");
}

// The radio listens before it talks: a reply that falls due while the controller is still
// sending waits for the wire to be free, as on a real bus, instead of colliding or running
// over the controller's bytes. At 1200 baud the second request is on the wire for 50 ms from
// the end of the first; the reply to the first, due 10 ms after it, comes after both.
TEST_F(SimRadioTest, AReplyDueWhileTheControllerSendsWaitsForTheWire) {
  start({"--address", "04", "--reply-delay", "10", "--echo", "off", "--log"});
  constexpr double kByteMs = 1000.0 * 10 / 1200;
  const auto t0 = Clock::now();
  h.busWrite(
      "FEFE04E003FD"
      "FEFE04E004FD");
  ASSERT_EQ(h.busRead(1), "FE");
  const double firstByte = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_GE(firstByte, 12 * kByteMs + kByteMs - 1);
  EXPECT_EQ(h.busRead(16),
            "FEE0040300002014FD"
            "FEFEE0040401FD");
  EXPECT_TRUE(h.collisions().empty());
}

TEST_F(SimRadioTest, WithoutCollisionsTheOverlappingFrameWaitsAndIsAnswered) {
  start({"--address", "04", "--no-collisions"});
  h.busWrite("FEFE04E002FD");
  ASSERT_EQ(h.busRead(9), "FEFE04E002FDFEFEE0");
  h.busWrite("FEFE04E003FD");
  const std::string rest = h.busReadFor(Ms(600));
  EXPECT_NE(rest.find("FEFE04E003FD"), std::string::npos) << rest;
  EXPECT_TRUE(rest.ends_with("FEFEE0040300002014FD")) << rest;
  EXPECT_EQ(rest.find("FC"), std::string::npos) << rest;
}

TEST_F(SimRadioTest, SetsAreRefusedWhatTheStateDoesNotAllow) {
  start({"--address", "1C", "--fast"});
  run({
      // Frequency: inside the edges, outside, wrong length, not BCD.
      {"FE FE 1C E0 05 00 00 05 07 00 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 05 00 00 00 31 00 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 05 00 00 05 07 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 05 00 0A 05 07 00 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 00 00 05 07 00 FD"},
      // Mode: codes up to 05, filters 01 to 03.
      {"FE FE 1C E0 06 03 02 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 04 FD", "FE FE E0 1C 04 03 02 FD"},
      {"FE FE 1C E0 06 06 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 06 03 03 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 04 FD", "FE FE E0 1C 04 03 03 FD"},
      {"FE FE 1C E0 06 03 04 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 06 03 00 FD", "FE FE E0 1C FA FD"},
      // VFO B keeps its own frequency.
      {"FE FE 1C E0 07 01 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 00 00 20 14 00 FD"},
      {"FE FE 1C E0 07 00 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 07 02 FD", "FE FE E0 1C FA FD"},
      // Channels 1 to 12 only.
      {"FE FE 1C E0 08 13 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 08 00 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 08 0A FD", "FE FE E0 1C FA FD"},
      // Offset and scan.
      {"FE FE 1C E0 0D 00 25 01 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 0C FD", "FE FE E0 1C 0C 00 25 01 FD"},
      {"FE FE 1C E0 0D 00 25 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 0E 02 FD", "FE FE E0 1C FA FD"},
      // A command the radio does not know.
      {"FE FE 1C E0 19 FD", "FE FE E0 1C FA FD"},
  });
}

TEST_F(SimRadioTest, MemoryChannelsAreWrittenRecalledAndCleared) {
  start({"--address", "1C", "--fast"});
  run({
      // Channel 3 is empty: no frequency, no mode, nothing to recall.
      {"FE FE 1C E0 08 03 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 FF FD"},
      {"FE FE 1C E0 04 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 0A FD", "FE FE E0 1C FA FD"},
      // Tuned and written, as a controller loads its memories.
      {"FE FE 1C E0 05 00 00 50 03 00 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 09 FD", "FE FE E0 1C FB FD"},
      // Back on VFO A, then the channel recalled into it.
      {"FE FE 1C E0 07 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 00 00 20 14 00 FD"},
      {"FE FE 1C E0 0A FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 00 00 50 03 00 FD"},
      // Cleared, the channel is empty again.
      {"FE FE 1C E0 08 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 0B FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 03 FD", "FE FE E0 1C 03 FF FD"},
      {"FE FE 1C E0 09 FD", "FE FE E0 1C FA FD"},
      // No memory operations while the radio scans.
      {"FE FE 1C E0 07 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 0E 01 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 09 FD", "FE FE E0 1C FA FD"},
      {"FE FE 1C E0 0E 00 FD", "FE FE E0 1C FB FD"},
      {"FE FE 1C E0 09 FD", "FE FE E0 1C FB FD"},
  });
  EXPECT_EQ(h.simState(),
            "address=1C model=IC-751A vfo=A frequency=3.500000 mode=USB filter=normal "
            "offset=0.0000 memory=off channel=3 scan=off split=off ptt=off data=off "
            "vfoa=3.500000 vfob=14.200000");
}

TEST_F(SimRadioTest, AutoAddressAdoptsTheFirstStationTheControllerCalls) {
  start({"--address", "auto", "--fast"});
  EXPECT_EQ(h.simState(), "address=auto");
  EXPECT_EQ(h.sim("dial 14.1"), "error no address yet");
  run({
      // The controller's broadcast address is nobody's.
      {"FE FE 00 E0 03 FD", ""},
      {"FE FE 1E E0 03 FD", "FE FE E0 1E 03 00 00 20 14 00 FD"},
      {"FE FE 10 E0 03 FD", ""},
  });
  EXPECT_TRUE(h.simState().starts_with("address=1E model=IC-761 "));
}

TEST_F(SimRadioTest, FrontPanelChangesAreBroadcastToAddressZero) {
  start({"--address", "04", "--fast"});
  EXPECT_EQ(h.sim("dial 14.2001"), "ok");
  EXPECT_EQ(h.busRead(10),
            "FEFE000400000120"
            "14FD");
  EXPECT_EQ(h.sim("mode CW"), "ok");
  EXPECT_EQ(h.busRead(7), "FEFE00040103FD");
  EXPECT_EQ(h.sim("dial 31"), "error outside the band edges");
  EXPECT_EQ(h.sim("mode XY"),
            "error expected a mode: LSB, USB, AM, CW, RTTY, FM, WFM, CW-R, RTTY-R, ...");
  EXPECT_EQ(h.sim("mode RTTY"), "error not a mode of the IC-735");
  EXPECT_EQ(h.simState(),
            "address=04 model=IC-735 vfo=A frequency=14.200100 mode=CW filter=normal "
            "offset=0.0000 memory=off channel=1 scan=off split=off ptt=off data=off "
            "vfoa=14.200100 vfob=14.200000");
}

TEST_F(SimRadioTest, ModeBroadcastOfARadioWithFiltersCarriesTheFilter) {
  start({"--address", "1C", "--fast"});
  EXPECT_EQ(h.sim("filter narrow"), "ok");
  EXPECT_EQ(h.busRead(8), "FEFE001C010102FD");
}

TEST_F(SimRadioTest, InjectsJamNoiseAndRawBytes) {
  start({"--address", "04", "--fast"});
  EXPECT_EQ(h.sim("jam"), "ok");
  EXPECT_EQ(h.busRead(5), "FCFCFCFCFC");
  EXPECT_EQ(h.sim("noise 13 37"), "ok");
  EXPECT_EQ(h.busRead(2), "1337");
  EXPECT_EQ(h.sim("raw FEFEE004FBFD"), "ok");
  EXPECT_EQ(h.busRead(6), "FEFEE004FBFD");
  EXPECT_EQ(h.sim("raw 1"), "error expected hex bytes");
  EXPECT_EQ(h.sim("bogus"), "error unknown command bogus");
}

TEST_F(SimRadioTest, SilentRadioLeavesOnlyTheEchoAndEchoOffLeavesOnlyTheReply) {
  start({"--address", "04", "--fast"});
  EXPECT_EQ(h.sim("silent on"), "ok");
  run({{"FE FE 04 E0 03 FD", ""}});
  EXPECT_EQ(h.sim("dial 7.1"), "ok");
  EXPECT_EQ(h.busReadFor(Ms(100)), "");
  EXPECT_EQ(h.sim("silent off"), "ok");
  EXPECT_EQ(h.sim("echo off"), "ok");
  h.busWrite("FEFE04E003FD");
  EXPECT_EQ(h.busRead(10), "FEFEE0040300001007FD");
}

TEST_F(SimRadioTest, SplitRepliesArriveInSeveralReads) {
  start({"--address", "1C", "--fast"});
  EXPECT_EQ(h.sim("split on"), "ok");
  int before = h.busReads();
  h.busWrite("FEFE1CE003FD");
  EXPECT_EQ(h.busRead(6 + 11),
            "FEFE1CE003FD"
            "FEFEE01C030000201400FD");
  EXPECT_GE(h.busReads() - before, 3);
}

// Paced at 1200 baud unless told otherwise, with the reply about 50 ms after the request.
TEST(SimRadioPace, EachByteTakesItsTimeOnTheWireAtTheChosenSpeed) {
  const struct {
    std::vector<std::string> args;
    int baud;
  } cases[] = {{{}, 1200}, {{"--baud", "300"}, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    Harness h;
    std::vector<std::string> args = {"--address", "04"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    h.startSim(args);
    h.openBus();
    // Each byte is seen no earlier than it was due, counted from the write: lower bounds from t0
    // hold however late this test gets to look.
    const double byteMs = 1000.0 * 10 / c.baud;
    auto since = [t0 = Clock::now()] {
      return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    h.busWrite("FEFE04E003FD");
    ASSERT_EQ(h.busRead(6), "FEFE04E003FD");
    EXPECT_GE(since(), 5 * byteMs - 1) << "the echo's last byte";
    ASSERT_EQ(h.busRead(1), "FE");
    EXPECT_GE(since(), 6 * byteMs + 50 - 1) << "the reply's first byte";
    ASSERT_EQ(h.busRead(9), "FEE0040300002014FD");
    EXPECT_GE(since(), 6 * byteMs + 50 + 9 * byteMs - 1) << "the reply's last byte";
  }
}

TEST_F(SimRadioTest, LogsEveryFrameItHearsWithItsTime) {
  start({"--address", "04", "--fast"});
  EXPECT_EQ(h.sim("log on"), "ok");
  h.busWrite("FEFE04E003FD");
  h.busWrite("77FEFE1AE004FD");  // noise before the preamble is not part of the frame
  std::optional<int64_t> first = h.waitForHeard("FEFE04E003FD");
  std::optional<int64_t> second = h.waitForHeard("FEFE1AE004FD");
  ASSERT_TRUE(first && second);
  EXPECT_LE(*first, *second);
  EXPECT_EQ(h.heard().size(), 2u);
}

TEST_F(SimRadioTest, HangupMakesTheDeviceVanish) {
  start({"--address", "04", "--fast"});
  std::string path = h.simPty();
  EXPECT_EQ(h.sim("hangup"), "ok");
  EXPECT_TRUE(h.waitForBusHangup());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(h.sim("jam"), "error hung up");
  EXPECT_EQ(h.simState().substr(0, 10), "address=04");
}

TEST_F(SimRadioTest, EndsOnQuitAndOnTheEndOfItsInput) {
  start({"--address", "04", "--fast"});
  EXPECT_EQ(h.sim("quit"), "ok");
  EXPECT_EQ(h.waitForSimExit(), 0);

  Harness other;
  other.startSim({"--fast"});
  other.closeSimInput();
  EXPECT_EQ(other.waitForSimExit(), 0);
}

}  // namespace
}  // namespace e2e
