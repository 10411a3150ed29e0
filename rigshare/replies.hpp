#pragma once
// How an answer goes back to the client: in the plain form (values alone, RPRT for sets and
// errors) or in the extended form the request asked for with its prefix.

#include <string>
#include <vector>

#include "rigshare/protocol.hpp"

namespace quillon {

struct RigAnswer {
  int code = rigerr::kOk;
  std::vector<std::string> values;  // a get's values, in the order of the command's result names
  std::string block;                // dump_state and dump_caps: their lines, each ended by '\n'
};

// The bytes that answer one request.
std::string formatRigAnswer(const RigRequest& request, const RigAnswer& answer);

}  // namespace quillon
