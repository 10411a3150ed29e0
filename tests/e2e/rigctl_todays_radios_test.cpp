// Debian's rigctl (Hamlib) with the backends of today's ICOM radios against the simulated radio
// at their addresses, at 19200 baud: the frequency inside and outside the radio's ranges, the
// mode with and without data, both VFOs, a memory channel, split and PTT, each answered as the
// radio would, with no error where the radio takes the command.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/rigctl_device.hpp"

namespace e2e {
namespace {

struct RadioCase {
  const char* model;    // simradio's --model
  const char* hamlib;   // rigctl's model number
  const char* startHz;  // where the radio is tuned when switched on
  const char* startMode;
  const char* insideHz;  // in a range other than the one it starts in, where it has several
  const char* insideMhz;
  const char* outsideHz;  // between or beyond its ranges
  bool transmits;
  const char* splitVfo;  // how rigctl names the transmitting VFO of a split
};

std::ostream& operator<<(std::ostream& os, const RadioCase& c) {
  return os << c.model;
}

std::string runRigctl(const std::string& device, const RadioCase& c, const std::string& commands) {
  RigctlRun run = runRigctlOnDevice(device, c.hamlib, 19200, commands);
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
    run.output += "\n(rigctl did not end well)";
  return run.output;
}

bool isNumber(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

class TodaysRadios : public ::testing::TestWithParam<RadioCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::system("command -v rigctl >/dev/null"), 0)
        << "rigctl not found: apt-get install libhamlib-utils";
    h.startSim({"--model", GetParam().model, "--baud", "19200"});
  }
  Harness h;
};

TEST_P(TodaysRadios, RigctlDrivesEveryCommandTheRadioHasWithoutAnError) {
  const RadioCase& c = GetParam();
  std::string commands =
      std::string("f F ") + c.insideHz + " f m M USB 0 m M PKTUSB 0 m V VFOB f V VFOA f E 5 V MEM";
  if (c.transmits) commands += " S 1 VFOB s T 1 t T 0 t T 1";
  const std::string output = runRigctl(h.simPty(), c, commands);
  // rigctl exits 0 even when the radio refuses a command: what it printed is the verdict.
  const std::vector<std::string> got = lines(output);
  std::vector<std::string> expected = {
      c.startHz, c.insideHz, c.startMode, "", "USB", "", "PKTUSB", "", c.startHz, c.insideHz,
  };
  if (c.transmits) expected.insert(expected.end(), {"1", c.splitVfo, "1", "0"});
  ASSERT_EQ(got.size(), expected.size()) << output;
  for (size_t i = 0; i < got.size(); ++i) {
    if (expected[i][0] == '\0') {
      EXPECT_TRUE(isNumber(got[i])) << "the passband, in Hz, on line " << i << "\n" << output;
    } else {
      EXPECT_EQ(got[i], expected[i]) << "line " << i << "\n" << output;
    }
  }
  // What the radio now holds: the frequency set on VFO A, channel 5 selected (the IC-7100's
  // driver returns to the VFO for the split), and on the transceivers split on and the
  // transmitter keyed by the last T 1.
  const std::string state = h.simState();
  EXPECT_NE(state.find(std::string(" vfoa=") + c.insideMhz + " "), std::string::npos) << state;
  EXPECT_NE(state.find(" channel=5 "), std::string::npos) << state;
  if (c.transmits) {
    EXPECT_NE(state.find(" split=on ptt=on "), std::string::npos) << state;
  }
}

TEST_P(TodaysRadios, AFrequencyOutsideTheRadiosRangesIsRejectedByTheRadio) {
  const RadioCase& c = GetParam();
  const std::string output = runRigctl(h.simPty(), c, std::string("F ") + c.outsideHz + " f");
  EXPECT_NE(output.find("Command rejected by the rig"), std::string::npos) << output;
  // The radio stays where it was.
  const std::vector<std::string> got = lines(output);
  ASSERT_FALSE(got.empty()) << output;
  EXPECT_EQ(got.back(), c.startHz) << output;
}

// The IC-9700 starts on 2 m and is set to 23 cm; the IC-705 and IC-7100 to 70 cm.
INSTANTIATE_TEST_SUITE_P(
    Icom, TodaysRadios,
    ::testing::Values(RadioCase{"IC-7300", "3073", "14200000", "USB", "50100000", "50.100000",
                                "80000000", true, "VFOB"},
                      RadioCase{"IC-705", "3085", "14200000", "USB", "435000000", "435.000000",
                                "300000000", true, "VFOB"},
                      RadioCase{"IC-9700", "3081", "145000000", "FM", "1270000000", "1270.000000",
                                "200000000", true, "VFOB"},
                      RadioCase{"IC-7610", "3078", "14200000", "USB", "7100000", "7.100000",
                                "65000000", true, "Sub"},
                      RadioCase{"IC-7100", "3070", "14200000", "USB", "435000000", "435.000000",
                                "300000000", true, "VFOB"},
                      RadioCase{"IC-R8600", "3079", "145000000", "FM", "2500000000", "2500.000000",
                                "3100000000", false, ""}),
    [](const ::testing::TestParamInfo<RadioCase>& info) {
      std::string name = info.param.model;
      std::erase(name, '-');
      return name;
    });

}  // namespace
}  // namespace e2e
