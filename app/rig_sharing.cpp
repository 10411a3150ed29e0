/*
 * Sets up rig sharing in two stages. open() checks the transmit rules and the address and starts
 * listening, all without a Context; attach() later builds the server on that socket and ties it to
 * the run's waits and events. With why passed in empty, a null result that leaves it empty means
 * sharing was not asked for, and text in it says why it is off.
 */
#include "app/rig_sharing.hpp"

#include <cerrno>
#include <cstdlib>

#include "rigshare/protocol.hpp"
#include "rigshare/status_line.hpp"

namespace quillon {

RigSharing::RigSharing(std::string shownAddress)
    : tcp_(PosixTcpServer::Limits{RigServer::kMaxClients + RigServer::kMaxRefused,
                                  RigServer::kOutputMax,
                                  "RPRT " + std::to_string(rigerr::kRejected) + "\n"}),
      shown_(std::move(shownAddress)) {}

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr long kLongestLimitSeconds = 24 * 3600;

bool readTransmitRules(RigServer::TransmitRules& rules, std::string& why) {
  const char* clients = std::getenv("QUILLON_TX_CLIENTS");
  if (clients && *clients) {
    const std::string c = clients;
    if (c != "any" && c != "loopback") {
      why = "QUILLON_TX_CLIENTS=" + c + " is neither loopback nor any";
      return false;
    }
    rules.anyClient = c == "any";
  }
  const char* limit = std::getenv("QUILLON_TX_LIMIT");
  if (limit && *limit) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an error left from earlier would
    // refuse a good number.
    errno = 0;
    const long seconds = std::strtol(limit, &end, 10);
    if (*end != '\0' || errno != 0 || seconds < 1 || seconds > kLongestLimitSeconds) {
      why = std::string("QUILLON_TX_LIMIT=") + limit + " is not a number of seconds from 1 to " +
            std::to_string(kLongestLimitSeconds);
      return false;
    }
    // At most 86400 seconds, so the product stays within 8.64e13 and cannot overflow int64_t.
    rules.limitNs = seconds * kNsPerSecond;
  }
  return true;
}

}  // namespace

std::unique_ptr<RigSharing> RigSharing::open(const char* setting, std::string& why) {
  if (!setting || !*setting) return nullptr;
  RigServer::TransmitRules rules;
  if (!readTransmitRules(rules, why)) {
    why = "rig sharing is off: " + why;
    return nullptr;
  }
  const std::optional<ListenAddress> address = parseListenAddress(setting);
  if (!address) {
    why = std::string("QUILLON_RIGCTLD=") + setting + " is not [ADDRESS:]PORT";
    return nullptr;
  }
  // A colon in the host marks IPv6; brackets keep its colons apart from the port's, so ::1 with
  // port 4532 shows as [::1]:4532.
  const bool v6 = address->host.find(':') != std::string::npos;
  std::unique_ptr<RigSharing> s(
      new RigSharing((v6 ? "[" + address->host + "]" : address->host) + ":" + address->port));
  s->rules_ = rules;
  std::string reason;
  if (!s->tcp_.listen(*address, reason)) {
    why = "rig sharing on " + s->shown_ + " is off: " + reason;
    return nullptr;
  }
  return s;
}

void RigSharing::attach(Context& ctx, Readiness& readiness) {
  tcp_.useReadiness(&readiness);
  // Must come before the server, which is built from *control_.
  control_.emplace(ctx);
  server_.emplace(tcp_, *control_, ctx.platform.mono, [this, &ctx](int clients) {
    setSharingStatus(ctx, sharingStatusText(shown_, clients));
  });
  server_->setTransmitRules(rules_);
  ctx.waits.attachSharing(*server_);
  // This only installs the handler; bindAndRun switches the source on together with the keys.
  ctx.events().bind(kSharingSource, [this] { server_->serve(); });
}

}  // namespace quillon
