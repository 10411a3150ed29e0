#pragma once
// What the rig server needs of the program: the operations the keys and menu items use, seen in
// the protocol's terms. The program's own implementation is OperatorRigControl
// (operator_control.hpp); tests and the fuzzer use small fakes.

#include <cstdint>
#include <string>

namespace quillon {

enum class RigVfo { kA, kB, kMemory };

// A mode as Hamlib names it, with its passband; an empty name when unknown.
struct RigMode {
  std::string name;
  int passbandHz = 0;
};

// What dump_state and dump_caps describe.
struct RigIdentity {
  int hamlibModel = 0;  // the number Hamlib knows the model by, 0 when it has none
  std::string name;     // the catalog name
  int64_t lowerHz = 0;  // what the radio tunes: its band edges once read, else its model's range
  int64_t upperHz = 0;
  bool transmits = true;
};

class RigControl {
 public:
  virtual ~RigControl() = default;
  // Reads answer from what the program keeps, reading the radio first only when that is unknown.
  // The frequency is 0 while the program shows it as unknown (an empty memory channel).
  virtual int64_t frequencyHz() = 0;
  virtual RigMode mode() = 0;
  virtual RigVfo vfo() = 0;
  // Sets return a Hamlib error number: kOk when the change went out, kRejected when it was
  // refused as the radio would refuse it (a frequency outside the band edges).
  virtual int setFrequencyHz(double hz) = 0;
  virtual int setMode(uint8_t modeCode) = 0;
  virtual int setVfo(RigVfo vfo) = 0;
  virtual RigIdentity identity() = 0;
};

}  // namespace quillon
