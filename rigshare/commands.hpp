#pragma once
// Carries out one request against the program and answers it.

#include <string>

#include "rigshare/protocol.hpp"
#include "rigshare/replies.hpp"
#include "rigshare/rig_control.hpp"

namespace quillon {

struct RigOutcome {
  std::string reply;   // the bytes for the client
  bool close = false;  // the client asked to end the connection
};

RigOutcome carryOut(const RigRequest& request, RigControl& control);

// The Hamlib mode name and normal passband for a mode text as the program shows it; an empty
// name when the text names no mode.
struct RigMode {
  std::string name;
  int passbandHz = 0;
};
RigMode rigModeOf(const std::string& modeText);

// The text of dump_state and dump_caps.
std::string dumpState(const RigIdentity& id);
std::string dumpCaps(const RigIdentity& id);

}  // namespace quillon
