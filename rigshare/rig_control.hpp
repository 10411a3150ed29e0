#pragma once
// What the rig server needs of the program: the operations the keys and menu items use, seen in
// the protocol's terms. The program's own implementation is OperatorRigControl
// (operator_control.hpp); tests and the fuzzer use small fakes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

enum class RigVfo { kA, kB, kMemory };

// A mode as Hamlib names it, with its passband; an empty name when unknown.
struct RigMode {
  std::string name;
  int passbandHz = 0;
};

// What dump_state and dump_caps describe: the model's record, and its band edges once read.
struct RigRange {
  int64_t lowerHz;
  int64_t upperHz;
};
struct RigModeCode {
  std::string hamlibName;
  uint8_t code;  // on the bus
};
struct RigIdentity {
  int hamlibModel = 0;           // the number Hamlib knows the model by, 0 when it has none
  std::string name;              // the catalog name
  std::vector<RigRange> ranges;  // what the radio tunes
  std::vector<RigModeCode> modes;
  int firstChannel = 1;
  int lastChannel = 12;
  bool transmits = true;
  bool catPtt = false;    // keys the transmitter on a CI-V command
  bool dataMode = false;  // has a data mode beside the voice modes
};

class RigControl {
 public:
  virtual ~RigControl() = default;
  // Reads answer from what the program keeps, reading the radio first only when that is unknown;
  // none while it is still unknown after that (the radio did not answer). The frequency is 0
  // while the program shows it as unknown (an empty memory channel).
  virtual std::optional<int64_t> frequencyHz() = 0;
  virtual std::optional<RigMode> mode() = 0;
  virtual RigVfo vfo() = 0;
  // Sets return a Hamlib error number: kOk when the radio acknowledged the change, kRejected when
  // it refused it or it was refused as the radio would refuse it (a frequency outside the band
  // edges), kTimeout when the radio did not answer.
  virtual int setFrequencyHz(double hz) = 0;
  // data: with the radio's data mode on (a radio that has one), as Hamlib's PKT modes ask.
  virtual int setMode(uint8_t modeCode, bool data) = 0;
  virtual int setVfo(RigVfo vfo) = 0;
  virtual RigIdentity identity() = 0;
  // The transmitter of a radio with CI-V PTT. setPtt keys (who names the client, for the
  // screen) or unkeys it: kOk once the radio acknowledged it, kRejected while the port is
  // stopped, or the radio's refusal or silence as the sets answer them. A key the radio did not
  // acknowledge is taken back at once (the radio may have keyed with its answer lost); an unkey
  // the bus lost leaves the transmitter counted keyed, so every way of unkeying it still
  // applies. ptt is the state the radio reports, none when it does not answer. keyedSinceNs:
  // since when the program keeps it keyed, none while it is not.
  virtual int setPtt(bool on, const std::string& who) = 0;
  // Unkeys without waiting for the bus or serving any event, for the steps that serve none (a
  // whole-line prompt); the row-22 indicator goes with it.
  virtual void unkeyAtOnce() = 0;
  virtual std::optional<bool> ptt() = 0;
  virtual std::optional<int64_t> keyedSinceNs() = 0;
  // The port is closed (quitting, or a failure being reported, whether the port is still open
  // or not): nothing reaches the radio, and what the program keeps of it may be stale, so no
  // request is carried out.
  virtual bool portClosed() = 0;
  // A failure report waits for the operator, who may be away: the port counts as closed, and
  // what waits is answered even while nothing else is served, so no client waits for the Enter.
  virtual bool reportStanding() = 0;
};

}  // namespace quillon
