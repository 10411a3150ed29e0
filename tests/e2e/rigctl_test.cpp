// Debian's rigctl (Hamlib, a CI-V controller nobody here wrote) against the simulated radio at
// the line's own pace: every catalog model Hamlib knows takes a frequency and a mode, reports
// them back, selects VFO B and A and a memory channel, and rigctl reports no error.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/rigctl_device.hpp"

namespace e2e {
namespace {

struct RigCase {
  const char* address;  // simradio's --address
  const char* model;    // rigctl's model number
  const char* hz;
  const char* mode;
};

std::ostream& operator<<(std::ostream& os, const RigCase& c) {
  return os << "address " << c.address << ", Hamlib model " << c.model;
}

RigctlRun runRigctl(const std::string& device, const RigCase& c) {
  return runRigctlOnDevice(device, c.model, 1200,
                           std::string("F ") + c.hz + " f M " + c.mode + " 0 m V VFOB V VFOA E 3");
}

class Rigctl : public ::testing::TestWithParam<RigCase> {};

TEST_P(Rigctl, SetsAndReadsFrequencyAndModeSelectsVfosAndAMemoryWithoutAnError) {
  ASSERT_EQ(::system("command -v rigctl >/dev/null"), 0)
      << "rigctl not found: apt-get install libhamlib-utils";
  const RigCase& c = GetParam();
  Harness h;
  h.startSim({"--address", c.address});
  const RigctlRun run = runRigctl(h.simPty(), c);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  // rigctl exits 0 even when the radio refuses a command: what it printed is the verdict. Only
  // the three answers of f and m, and no error at all.
  const std::vector<std::string> answers = lines(run.output);
  ASSERT_EQ(answers.size(), 3u) << run.output;
  EXPECT_EQ(answers[0], c.hz);
  EXPECT_EQ(answers[1], c.mode);
  EXPECT_FALSE(answers[2].empty()) << run.output;  // the passband, in Hz
  EXPECT_EQ(answers[2].find_first_not_of("0123456789"), std::string::npos) << run.output;
  // VFO A is selected last and channel 3 is the radio's memory channel (some models' drivers
  // return to VFO mode after selecting it).
  const std::string state = h.simState();
  EXPECT_NE(state.find(" vfo=A "), std::string::npos) << state;
  EXPECT_NE(state.find(" channel=3 "), std::string::npos) << state;
}

// Hamlib has no IC-1271; its IC-751 stands for the IC-751A as well (both at 1Ch).
INSTANTIATE_TEST_SUITE_P(CatalogModels, Rigctl,
                         ::testing::Values(RigCase{"04", "3019", "14074000", "USB"},   // IC-735
                                           RigCase{"1C", "3024", "7040000", "CW"},     // IC-751A
                                           RigCase{"08", "3040", "145500000", "USB"},  // IC-R7000
                                           RigCase{"10", "3004", "144300000", "USB"},  // IC-275
                                           RigCase{"12", "3005", "222100000", "FM"},   // IC-375
                                           RigCase{"14", "3007", "432100000", "CW"},   // IC-475
                                           RigCase{"16", "3008", "50100000", "USB"},   // IC-575
                                           RigCase{"1E", "3028", "21074000", "RTTY"},  // IC-761
                                           RigCase{"20", "3003", "144300000", "LSB"},  // IC-271
                                           RigCase{"22", "3006", "432100000", "FM"},   // IC-471
                                           RigCase{"1A", "3037", "7040000", "AM"}));   // IC-R71

}  // namespace
}  // namespace e2e
