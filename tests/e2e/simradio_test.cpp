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
      ASSERT_EQ(h.busRead(request.size() / 2), request) << "echo";
      if (!reply.empty()) {
        EXPECT_EQ(h.busRead(reply.size() / 2), reply);
      }
    }
    // Nothing more than the script said.
    EXPECT_EQ(h.busReadFor(Ms(100)), "");
  }

  Harness h;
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
      {"04", {"00", "01", "02", "03", "04", "05"}, {}},
      {"1C", {"00", "01", "02", "03", "04", "05"}, {}},
      {"10", {"00", "01", "03", "05"}, {"02", "04"}},
      {"24", {"00", "01", "03", "05"}, {"02", "04"}},
      {"08", {"00", "01", "02", "05"}, {"03", "04"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Harness h;
    h.startSim({"--address", c.address, "--fast"});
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
  start({"--address", "04"});
  h.busWrite("FEFE04E002FD");
  // The echo, then the first bytes of the 15-byte band-edge reply: 100 ms of it are still to come.
  ASSERT_EQ(h.busRead(9), "FEFE04E002FDFEFEE0");
  h.busWrite("FEFE04E003FD");
  const std::string rest = h.busReadFor(Ms(400));
  EXPECT_TRUE(rest.ends_with("FCFCFCFCFC")) << rest;
  EXPECT_EQ(rest.find("FEFE04E003FD"), std::string::npos) << rest;  // no clean echo
  EXPECT_EQ(rest.find("E00403"), std::string::npos) << rest;        // and no answer
  // Once the bus is quiet the same frame goes through.
  h.busWrite("FEFE04E003FD");
  EXPECT_EQ(h.busRead(16), "FEFE04E003FDFEFEE0040300002014FD");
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
            "offset=0.0000 memory=off channel=3 scan=off vfoa=3.500000 vfob=14.200000");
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
  EXPECT_EQ(h.sim("mode XY"), "error expected LSB, USB, AM, CW, RTTY or FM");
  EXPECT_EQ(h.simState(),
            "address=04 model=IC-735 vfo=A frequency=14.200100 mode=CW filter=normal "
            "offset=0.0000 memory=off channel=1 scan=off vfoa=14.200100 vfob=14.200000");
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

TEST_F(SimRadioTest, PacedAt1200BaudWithTheReplyAboutFiftyMsAfterTheRequest) {
  start({"--address", "04"});
  // Each byte is seen no earlier than it was due, counted from the write: lower bounds from t0
  // hold however late this test gets to look.
  constexpr double kByteMs = 1000.0 * 10 / 1200;
  auto since = [t0 = Clock::now()] {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  h.busWrite("FEFE04E003FD");
  ASSERT_EQ(h.busRead(6), "FEFE04E003FD");
  EXPECT_GE(since(), 5 * kByteMs - 1) << "the echo's last byte";
  ASSERT_EQ(h.busRead(1), "FE");
  EXPECT_GE(since(), 6 * kByteMs + 50 - 1) << "the reply's first byte";
  ASSERT_EQ(h.busRead(9), "FEE0040300002014FD");
  EXPECT_GE(since(), 6 * kByteMs + 50 + 9 * kByteMs - 1) << "the reply's last byte";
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
