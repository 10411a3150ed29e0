#pragma once
// The rig server: the connections of the programs sharing the radio as one event source. Each run
// of its handler answers one waiting line of each client in turn; what is left, and what arrives
// meanwhile, is served by later runs, so that the operator's keys are read between them however
// much a client sends at once.

#include <functional>
#include <map>
#include <vector>

#include "core/waiting_points.hpp"
#include "platform/net/tcp_server.hpp"
#include "rigshare/line_reader.hpp"
#include "rigshare/rig_control.hpp"

namespace quillon {

class RigServer : public EventInput {
 public:
  static constexpr int kMaxClients = 8;
  // Several dump_state answers; a client that lets more pile up unread is closed.
  static constexpr size_t kOutputMax = 64 * 1024;

  // onClients is told the number of clients whenever it changes.
  RigServer(TcpServer& tcp, RigControl& control, std::function<void(int)> onClients);

  int fd() const override { return tcp_.fd(); }
  bool readReady() override;
  // The event handler.
  void serve();

 private:
  struct Client {
    RigLineReader reader;
    bool inputEnded = false;
  };
  void take(const TcpEvent& e);
  // Answers one line; false when the client is gone afterwards.
  bool answerLine(int id, Client& client);
  void closeFinished();
  void reportCount();
  bool anyLine() const;

  TcpServer& tcp_;
  RigControl& control_;
  std::function<void(int)> onClients_;
  std::map<int, Client> clients_;
  std::vector<TcpEvent> events_;
  int reported_ = -1;
  int answering_ = 0;  // the client whose request is being carried out, 0 for none
  bool serving_ = false;
};

}  // namespace quillon
