#pragma once
// The rig server: the connections of the programs sharing the radio as one event source. Each run
// of its handler answers one waiting line of each client in turn; what is left, and what arrives
// meanwhile, is served by later runs, so that the operator's keys are read between them however
// much a client sends at once.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/waiting_points.hpp"
#include "platform/net/tcp_server.hpp"
#include "rigshare/commands.hpp"
#include "rigshare/line_reader.hpp"
#include "rigshare/rig_control.hpp"

namespace quillon {

class RigServer : public EventInput {
 public:
  // Clients served at once. When all are taken, one that has sent no request for kIdleNs gives
  // its place to a newcomer: the programs that share a radio poll it every second or faster
  // (WSJT-X, fldigi, TLF; gpredict every cycle while it tracks), so a client that has been
  // silent for thirty of their polls holds its place without using it.
  static constexpr int kMaxClients = 8;
  static constexpr int64_t kIdleNs = 30'000'000'000;
  // Newcomers beyond kMaxClients with no idle place to take: each is read until its first
  // request, which is answered RPRT -9, and closed; so many wait for their request at most.
  static constexpr int kMaxRefused = 8;
  // Several dump_state answers; a client that lets more pile up unread is closed.
  static constexpr size_t kOutputMax = 64 * 1024;
  // How often an unkey that is due, and still not taken by the radio, is looked at again.
  static constexpr int64_t kUnkeyRetryNs = 100'000'000;

  // onClients is told the number of clients whenever it changes.
  RigServer(TcpServer& tcp, RigControl& control, MonotonicClock& clock,
            std::function<void(int)> onClients);

  // Who may key the transmitter, and for how long at most before it is unkeyed.
  struct TransmitRules {
    bool anyClient = false;  // else only clients on the loopback interface
    int64_t limitNs = 300'000'000'000;
  };
  void setTransmitRules(TransmitRules rules) { rules_ = rules; }

  int fd() const override { return tcp_.fd(); }
  bool readReady() override;
  std::optional<int64_t> deadlineNs() override;
  // The keyer gone (its input ended, whatever requests of it still wait) or its time up: the
  // transmitter is unkeyed at once; the other clients wait for the handler. While a failure
  // report stands every waiting request is answered at once, as with the port closed.
  void keepSafe() override;
  // The event handler.
  void serve();

 private:
  struct Client {
    RigLineReader reader;
    bool inputEnded = false;
    bool hungUp = false;        // gone while its requests wait unread
    int64_t lastRequestNs = 0;  // or when it connected
    RigClient who;
    // The request a failure cut off and the rest of its line: answered as with the port closed
    // before anything else of the client, and never carried out.
    std::vector<RigRequest> cutOff;
    bool waiting() const { return reader.hasLine() || !cutOff.empty(); }
  };
  // Every client that goes ends here; the one that keyed the transmitter has it unkeyed.
  void drop(int id);
  void unkeyIfDue();
  // An unkey is due that the handler can try now.
  bool unkeyWaits();
  void take(const TcpEvent& e);
  void admit(const TcpEvent& e);
  // The client silent longest, if it has been silent for kIdleNs; 0 when none has.
  int idlest(int64_t now) const;
  void refuse(int id);
  // Answers one line (what a failure cut off counts as one); false when the client is gone
  // afterwards.
  bool answerLine(int id, Client& client);
  // Sends one answer; false when it closed the client.
  bool deliver(int id, const RigOutcome& outcome);
  // Every line that waits, of every client, while nothing of them is carried out.
  void answerWaiting();
  void closeFinished();
  void reportCount();
  bool anyWaiting() const;

  TcpServer& tcp_;
  RigControl& control_;
  MonotonicClock& clock_;
  std::function<void(int)> onClients_;
  std::map<int, Client> clients_;
  std::map<int, RigLineReader> refused_;  // by id, so the oldest comes first
  std::vector<TcpEvent> events_;
  int reported_ = -1;
  int answering_ = 0;  // the client whose request is being carried out, 0 for none
  TransmitRules rules_;
  int keyer_ = 0;  // the client that keyed the transmitter, 0 for none
  bool unkeyDue_ = false;
  int64_t unkeyTriedNs_ = 0;  // when an unkey due was last tried
  bool serving_ = false;
};

}  // namespace quillon
