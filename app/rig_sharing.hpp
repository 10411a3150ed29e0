#pragma once
// Rig sharing, when QUILLON_RIGCTLD=[ADDRESS:]PORT asks for it: the listening socket, opened
// before the terminal is taken so that a refusal can be said in one line on standard error, and
// the server that makes its clients an event source of the run.

#include <memory>
#include <optional>
#include <string>

#include "core/context.hpp"
#include "platform/net/tcp_server.hpp"
#include "rigshare/operator_control.hpp"
#include "rigshare/rig_server.hpp"

namespace quillon {

class RigSharing {
 public:
  // Listens as the setting asks; nothing when it is unset. A setting that is malformed or cannot
  // be bound gives nothing and sets why. QUILLON_TX_CLIENTS (unset or "loopback", or "any") and
  // QUILLON_TX_LIMIT (whole seconds, 300 unless set) say who may key the transmitter and for
  // how long; a value of neither form gives nothing too.
  static std::unique_ptr<RigSharing> open(const char* setting, std::string& why);

  // Binds the clients to the run: their event source, its handler and the status line.
  // readiness is what the run's waits saw, so an idle listener costs no call of its own.
  void attach(Context& ctx, Readiness& readiness);
  int port() const { return tcp_.boundPort(); }

 private:
  explicit RigSharing(std::string shownAddress);

  PosixTcpServer tcp_;
  RigServer::TransmitRules rules_;
  std::string shown_;  // the address as the status line names it
  std::optional<OperatorRigControl> control_;
  std::optional<RigServer> server_;
};

}  // namespace quillon
