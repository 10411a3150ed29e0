#include "app/rig_sharing.hpp"

#include "rigshare/protocol.hpp"
#include "rigshare/status_line.hpp"

namespace quillon {

RigSharing::RigSharing(std::string shownAddress)
    : tcp_(PosixTcpServer::Limits{RigServer::kMaxClients + RigServer::kMaxRefused,
                                  RigServer::kOutputMax,
                                  "RPRT " + std::to_string(rigerr::kRejected) + "\n"}),
      shown_(std::move(shownAddress)) {}

std::unique_ptr<RigSharing> RigSharing::open(const char* setting, std::string& why) {
  if (!setting || !*setting) return nullptr;
  const std::optional<ListenAddress> address = parseListenAddress(setting);
  if (!address) {
    why = std::string("QUILLON_RIGCTLD=") + setting + " is not [ADDRESS:]PORT";
    return nullptr;
  }
  const bool v6 = address->host.find(':') != std::string::npos;
  std::unique_ptr<RigSharing> s(
      new RigSharing((v6 ? "[" + address->host + "]" : address->host) + ":" + address->port));
  std::string reason;
  if (!s->tcp_.listen(*address, reason)) {
    why = "rig sharing on " + s->shown_ + " is off: " + reason;
    return nullptr;
  }
  return s;
}

void RigSharing::attach(Context& ctx, Readiness& readiness) {
  tcp_.useReadiness(&readiness);
  control_.emplace(ctx);
  server_.emplace(tcp_, *control_, ctx.platform.mono, [this, &ctx](int clients) {
    setSharingStatus(ctx, sharingStatusText(shown_, clients));
  });
  ctx.waits.attachSharing(*server_);
  ctx.events().bind(kSharingSource, [this] { server_->serve(); });
}

}  // namespace quillon
