#pragma once
// A radio for the rig server's commands without the program behind it: it keeps what the sets
// asked for, each VFO's frequency apart, and records them.

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "rigshare/commands.hpp"
#include "rigshare/protocol.hpp"
#include "rigshare/rig_control.hpp"

namespace quillon {

class FakeRigControl : public RigControl {
 public:
  std::optional<int64_t> frequencyHz() override {
    if (silent) return std::nullopt;
    return hz[static_cast<size_t>(current)];
  }
  std::optional<RigMode> mode() override {
    if (silent) return std::nullopt;
    return rigModeOf(modeText);
  }
  RigVfo vfo() override { return current; }
  int setFrequencyHz(double f) override {
    calls.push_back("F " + std::to_string(static_cast<int64_t>(f)));
    if (f < id.ranges[0].lowerHz || f > id.ranges[0].upperHz) return rigerr::kRejected;
    hz[static_cast<size_t>(current)] = static_cast<int64_t>(f);
    return rigerr::kOk;
  }
  int setMode(uint8_t code, bool data) override {
    calls.push_back("M " + std::to_string(code) + (data ? " data" : ""));
    static const char* const kTexts[] = {" LSB ", " USB ", " A M ", " C W ", " RTTY", " F M "};
    // The modes beyond the six show no text the fake knows.
    modeText = code < std::size(kTexts) ? kTexts[code] : "";
    return rigerr::kOk;
  }
  int setVfo(RigVfo v) override {
    calls.push_back("V " + std::to_string(static_cast<int>(v)));
    current = v;
    return rigerr::kOk;
  }
  RigIdentity identity() override { return id; }
  int setPtt(bool on, const std::string& who) override {
    calls.push_back(std::string("T ") + (on ? "1 " : "0 ") + who);
    if (!on && lostUnkeys > 0) {
      --lostUnkeys;
      return rigerr::kTimeout;
    }
    keyed = on;
    return rigerr::kOk;
  }
  void unkeyAtOnce() override {
    calls.push_back("T 0 at once");
    if (lostUnkeys > 0) {
      --lostUnkeys;
      return;
    }
    keyed = false;
  }
  std::optional<bool> ptt() override { return keyed; }
  std::optional<int64_t> keyedSinceNs() override {
    return keyed ? std::optional<int64_t>(keyedAt) : std::nullopt;
  }

  bool portClosed() override { return closed || reporting; }
  bool reportStanding() override { return reporting; }

  std::array<int64_t, 3> hz{14'074'000, 7'074'000, 0};  // VFO A, VFO B, memory
  std::string modeText = " USB ";
  RigVfo current = RigVfo::kA;
  RigIdentity id{3019,
                 "IC-735",
                 {{100'000, 30'000'000}},
                 {{"LSB", 0}, {"USB", 1}, {"AM", 2}, {"CW", 3}, {"RTTY", 4}, {"FM", 5}},
                 1,
                 12,
                 true,
                 false};
  bool keyed = false;
  bool closed = false;
  bool reporting = false;
  bool silent = false;  // reads find nothing known and the radio does not answer
  int64_t keyedAt = 0;
  int lostUnkeys = 0;  // unkeys the bus loses, each leaving the transmitter keyed
  std::vector<std::string> calls;
};

}  // namespace quillon
