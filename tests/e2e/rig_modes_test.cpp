// The data modes and a mode no catalog radio has, asked of each family of radios through
// Quillon's rig sharing and through Debian's rigctld on the same simulated radio: the answers
// must be rigctld's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/rig_clients.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

const std::vector<std::string> kRequests = {"M PKTUSB -1", "M PKTLSB 0", "M PKTFM 0", "M WFM 0"};

struct Family {
  const char* address;  // simradio's --address and Quillon's QUILLON_RADIO
  const char* model;    // Hamlib's number for rigctld
  const char* what;
};

std::ostream& operator<<(std::ostream& os, const Family& f) {
  return os << f.what;
}

std::vector<std::string> ask(RawClient& c) {
  std::vector<std::string> answers;
  for (const std::string& r : kRequests) {
    c.send(r + "\n");
    answers.push_back(c.readUntil("\n"));
  }
  return answers;
}

std::vector<std::string> throughRigctld(const Family& f) {
  Harness h;
  h.startSim({"--address", f.address, "--fast"});
  const int port = freeLoopbackPort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const std::string p = std::to_string(port);
    ::execlp("rigctld", "rigctld", "-m", f.model, "-r", h.simPty().c_str(), "-s", "1200", "-t",
             p.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Child rigctld(pid);
  // It listens once it has opened the radio.
  std::unique_ptr<RawClient> c;
  h.waitUntil([&] {
    try {
      c = std::make_unique<RawClient>(h, port);
    } catch (const std::runtime_error&) {
    }
    return c != nullptr;
  });
  if (!c) return {"rigctld did not listen"};
  return ask(*c);
}

std::vector<std::string> throughQuillon(const Family& f) {
  Harness h;
  const int port = freeLoopbackPort();
  startSharing(h, port, {"--address", f.address, "--fast"}, {{"QUILLON_RADIO", f.address}});
  RawClient c(h, port);
  return ask(c);
}

class DataModes : public ::testing::TestWithParam<Family> {};

TEST_P(DataModes, AreAnsweredAsRigctldAnswersThemOnTheSameRadio) {
  ASSERT_EQ(::system("command -v rigctld >/dev/null"), 0)
      << "rigctld not found: apt-get install libhamlib-utils";
  const std::vector<std::string> peer = throughRigctld(GetParam());
  ASSERT_EQ(peer.size(), kRequests.size()) << peer[0];
  EXPECT_EQ(throughQuillon(GetParam()), peer);
}

// Hamlib's IC-751 stands for the IC-751A as well.
INSTANTIATE_TEST_SUITE_P(Families, DataModes,
                         ::testing::Values(Family{"04", "3019", "IC-735"},
                                           Family{"1C", "3024", "IC-751A"},
                                           Family{"08", "3040", "IC-R7000"},
                                           Family{"10", "3004", "IC-275"},
                                           Family{"94", "3073", "IC-7300"}));

// A radio with a data mode: PKTUSB is USB with the data mode on, and reads back so.
TEST(DataModes, OnARadioWithADataModeTurnItOnAndOff) {
  Harness h;
  const int port = freeLoopbackPort();
  ASSERT_NO_FATAL_FAILURE(
      startSharing(h, port, {"--model", "IC-7300", "--fast"}, {{"QUILLON_RADIO", "IC-7300"}}));
  RawClient c(h, port);
  c.send("M PKTUSB -1\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  std::string state = h.simState();
  EXPECT_NE(state.find(" mode=USB "), std::string::npos) << state;
  EXPECT_NE(state.find(" data=1 "), std::string::npos) << state;
  c.send("m\n");
  EXPECT_EQ(c.readUntil("\n2400\n"), "PKTUSB\n2400\n");
  c.send("M LSB 0\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  state = h.simState();
  EXPECT_NE(state.find(" mode=LSB "), std::string::npos) << state;
  EXPECT_NE(state.find(" data=off "), std::string::npos) << state;
}

// The DATA key on the radio's front panel changes the data mode without a broadcast: what a client
// reads follows the radio within the time a data mode stands unread, and at once after a change
// of mode; back-to-back reads ask the radio once.
TEST(DataModes, TheFrontPanelsDataKeyIsReadBack) {
  Harness h;
  const int port = freeLoopbackPort();
  ASSERT_NO_FATAL_FAILURE(startSharing(h, port, {"--model", "IC-7300", "--fast", "--log"},
                                       {{"QUILLON_RADIO", "IC-7300"}}));
  RawClient c(h, port);
  c.send("M PKTUSB -1\n");
  ASSERT_EQ(c.readUntil("\n"), "RPRT 0\n");
  const std::string kRead = "FEFE94E01A06FD";
  auto reads = [&] {
    return std::count_if(h.heard().begin(), h.heard().end(),
                         [&](const Heard& f) { return f.frame == kRead; });
  };
  // Until the radio reports otherwise, the mode a client reads is the one it saw set.
  // Until the radio's change shows, a client reads the mode it saw set: it polls, as WSJT-X does.
  auto readUntilMode = [&](const std::string& mode) {
    const auto until = std::chrono::steady_clock::now() + kTimeout;
    std::string got;
    do {
      c.send("m\n");
      got = c.readUntil("\n2400\n");
    } while (got != mode + "\n2400\n" && (got == "PKTUSB\n2400\n" || got == "USB\n2400\n") &&
             std::chrono::steady_clock::now() < until);
    return got;
  };

  ASSERT_EQ(h.sim("data off"), "ok");
  EXPECT_EQ(readUntilMode("USB"), "USB\n2400\n");
  const auto before = reads();
  EXPECT_GE(before, 1);
  c.send("m\nm\n");
  EXPECT_EQ(c.readUntil("USB\n2400\nUSB\n2400\n"), "USB\n2400\nUSB\n2400\n");
  EXPECT_LE(reads() - before, 1);

  ASSERT_EQ(h.sim("data on"), "ok");
  EXPECT_EQ(readUntilMode("PKTUSB"), "PKTUSB\n2400\n");
  // A mode changed on the radio is broadcast, and the data mode is asked with the next read.
  ASSERT_EQ(h.sim("data off"), "ok");
  ASSERT_EQ(h.sim("mode LSB"), "ok");
  ASSERT_TRUE(h.waitUntil([&] { return h.text(2, 63, 6).find("LSB") != std::string::npos; }))
      << h.screenText();
  c.send("m\n");
  EXPECT_EQ(c.readUntil("\n2400\n"), "LSB\n2400\n");
}

// A mode beyond the six, set by a client or on the radio, reads back by Hamlib's name for it.
TEST(DataModes, AModeBeyondTheSixReadsBackByItsHamlibName) {
  Harness h;
  const int port = freeLoopbackPort();
  ASSERT_NO_FATAL_FAILURE(
      startSharing(h, port, {"--model", "IC-7300", "--fast"}, {{"QUILLON_RADIO", "IC-7300"}}));
  RawClient c(h, port);
  c.send("M CWR 0\n");
  EXPECT_EQ(c.readUntil("\n"), "RPRT 0\n");
  const std::string state = h.simState();
  EXPECT_NE(state.find(" mode=CW-R "), std::string::npos) << state;
  c.send("m\n");
  EXPECT_EQ(c.readUntil("\n500\n"), "CWR\n500\n");
}

}  // namespace
}  // namespace e2e
