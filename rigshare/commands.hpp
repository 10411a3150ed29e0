#pragma once
// Carries out one request against the program and answers it.

#include <span>
#include <string>
#include <string_view>

#include "radiolink/radio_models.hpp"
#include "rigshare/protocol.hpp"
#include "rigshare/replies.hpp"
#include "rigshare/rig_control.hpp"

namespace quillon {

struct RigOutcome {
  std::string reply;       // the bytes for the client
  bool close = false;      // the client asked to end the connection
  int code = rigerr::kOk;  // the Hamlib error number the reply ends with
};

// Who sent a request, as far as the answer depends on it.
struct RigClient {
  std::string name;         // its address and port
  bool mayTransmit = true;  // it may key the transmitter
};

RigOutcome carryOut(const RigRequest& request, RigControl& control,
                    const RigClient& client = RigClient{});
// The answer while the port is closed, whatever the port is now, with nothing carried out: also
// for the requests a failure cut off, which must not reach the radio later.
RigOutcome answerWithPortClosed(const RigRequest& request);

// The Hamlib mode for a mode text as the program shows it (" USB ", "FM-N", "LSB", ...).
RigMode rigModeOf(const std::string& modeText);
// The same from the received text of a mode frame, also where the text shown names no mode (a
// report with a filter byte, or a mode beyond the six among modelModes).
RigMode rigModeOfReport(std::string_view receivedText, std::span<const ModelMode> modelModes = {});

// The text of dump_state and dump_caps.
std::string dumpState(const RigIdentity& id);
std::string dumpCaps(const RigIdentity& id);

}  // namespace quillon
