#include "rigshare/rig_server.hpp"

#include <optional>

#include "core/program_flow.hpp"
#include "rigshare/commands.hpp"

namespace quillon {

namespace {
bool asksUnkey(const RigRequest& r) {
  return !r.args.empty() && !r.args[0].empty() &&
         r.args[0].find_first_not_of('0') == std::string::npos;
}
// Names the client being answered for as long as its answer takes, however it ends.
class Answering {
 public:
  Answering(int& slot, int id) : slot_(slot) { slot_ = id; }
  ~Answering() { slot_ = 0; }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  int& slot_;
};
// Marks the handler as running for as long as it runs, however it ends.
class Serving {
 public:
  explicit Serving(bool& flag) : flag_(flag) { flag_ = true; }
  ~Serving() { flag_ = false; }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  bool& flag_;
};
}  // namespace

RigServer::RigServer(TcpServer& tcp, RigControl& control, MonotonicClock& clock,
                     std::function<void(int)> onClients)
    : tcp_(tcp), control_(control), clock_(clock), onClients_(std::move(onClients)) {
  reportCount();
}

int RigServer::idlest(int64_t now) const {
  int found = 0;
  int64_t since = 0;
  for (const auto& [id, c] : clients_) {
    if (id == answering_ || c.waiting() || now - c.lastRequestNs < kIdleNs) continue;
    // The earliest connected wins a tie.
    if (found == 0 || c.lastRequestNs < since) {
      found = id;
      since = c.lastRequestNs;
    }
  }
  return found;
}

void RigServer::admit(const TcpEvent& e) {
  const int id = e.client;
  const int64_t now = clock_.nowNs();
  if (static_cast<int>(clients_.size()) >= kMaxClients) {
    const int idle = idlest(now);
    if (idle == 0) {
      refused_[id];
      // The oldest newcomer still silent is told at once, to keep room for the next.
      if (static_cast<int>(refused_.size()) > kMaxRefused) refuse(refused_.begin()->first);
      return;
    }
    tcp_.close(idle);
    drop(idle);
  }
  Client& c = clients_[id];
  c.lastRequestNs = now;
  c.who = RigClient{e.peer, e.loopback || rules_.anyClient};
}

void RigServer::drop(int id) {
  clients_.erase(id);
  if (id == keyer_) {
    keyer_ = 0;
    unkeyDue_ = true;
  }
}

void RigServer::unkeyIfDue() {
  if (!unkeyDue_) return;
  unkeyTriedNs_ = clock_.nowNs();
  if (control_.keyedSinceNs()) {
    control_.setPtt(false, {});
  } else {
    // Taken by the radio after a try that could not wait for it (in a prompt, as a report came
    // up): the indicator has yet to go.
    control_.unkeyAtOnce();
  }
  // An unkey the bus lost leaves the transmitter keyed: it stays due, for the next run.
  unkeyDue_ = control_.keyedSinceNs().has_value();
}

bool RigServer::unkeyWaits() {
  // While the port counts as closed keepSafe tries it, and the port's closing at the end.
  return unkeyDue_ && !control_.portClosed();
}

std::optional<int64_t> RigServer::deadlineNs() {
  // Lines taken before the report began, and what its failure cut off, announce themselves by no
  // byte: due now, for keepSafe.
  if (!serving_ && control_.reportStanding() && anyWaiting()) return clock_.nowNs();
  const std::optional<int64_t> since = control_.keyedSinceNs();
  if (!since) return std::nullopt;
  // Due already and not yet taken by the radio: only its next try, which the bus's pacing
  // gates, so that a lost unkey cannot turn the waits into a spin.
  if (unkeyDue_) return unkeyTriedNs_ + kUnkeyRetryNs;
  return *since + rules_.limitNs;
}

void RigServer::keepSafe() {
  if (keyer_ != 0) {
    const auto it = clients_.find(keyer_);
    if (it == clients_.end() || it->second.inputEnded || it->second.hungUp) {
      keyer_ = 0;
      unkeyDue_ = true;
    }
  }
  // A report waits for an operator who may be away: a transmitter still keyed meanwhile (its
  // unkey lost on the bus) has it written again for as long as the report stands.
  if (control_.reportStanding() && control_.keyedSinceNs()) unkeyDue_ = true;
  if (unkeyDue_) {
    unkeyTriedNs_ = clock_.nowNs();
    if (control_.keyedSinceNs()) control_.unkeyAtOnce();
    // Only once the radio took it: an unkey lost or still unconfirmed stays due, for the next
    // look and for the handler.
    unkeyDue_ = control_.keyedSinceNs().has_value();
  }
  if (control_.reportStanding()) answerWaiting();
}

void RigServer::answerWaiting() {
  // With the port counted as closed every answer is given without the radio or the screen
  // (rigctld's I/O error, or the quit), so it may be given in the middle of a whole-line input.
  std::vector<int> ids;
  for (const auto& [id, c] : clients_) {
    if (c.waiting()) ids.push_back(id);
  }
  for (int id : ids) {
    for (auto it = clients_.find(id); it != clients_.end() && it->second.waiting();
         it = clients_.find(id)) {
      const Answering answering(answering_, id);
      if (!answerLine(id, it->second)) break;
    }
  }
}

void RigServer::refuse(int id) {
  tcp_.send(id, "RPRT " + std::to_string(rigerr::kRejected) + "\n");
  tcp_.close(id);
  refused_.erase(id);
}

void RigServer::take(const TcpEvent& e) {
  if (auto r = refused_.find(e.client); r != refused_.end()) {
    // A newcomer with no place: read until its first request, so that it sees the answer
    // rather than a connection reset by unread bytes.
    if (e.kind == TcpEvent::Kind::kClosed) {
      refused_.erase(r);
    } else if (e.kind == TcpEvent::Kind::kInputEnded) {
      refuse(e.client);
    } else if (e.kind == TcpEvent::Kind::kData) {
      r->second.add(e.bytes);
      if (r->second.hasLine()) refuse(e.client);
    }
    return;
  }
  switch (e.kind) {
    case TcpEvent::Kind::kOpened:
      admit(e);
      break;
    case TcpEvent::Kind::kData: {
      auto it = clients_.find(e.client);
      if (it == clients_.end()) break;
      it->second.reader.add(e.bytes);
      if (it->second.reader.hasLine()) it->second.lastRequestNs = clock_.nowNs();
      // Lines pile up only while the program is busy; the rest waits in the kernel.
      if (!it->second.reader.wantsInput()) tcp_.setReading(e.client, false);
      break;
    }
    case TcpEvent::Kind::kInputEnded: {
      auto it = clients_.find(e.client);
      if (it != clients_.end()) it->second.inputEnded = true;
      break;
    }
    case TcpEvent::Kind::kHungUp: {
      auto it = clients_.find(e.client);
      if (it != clients_.end()) it->second.hungUp = true;
      break;
    }
    case TcpEvent::Kind::kClosed:
      drop(e.client);
      break;
  }
}

void RigServer::closeFinished() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->second.inputEnded && !it->second.waiting() && it->first != answering_) {
      const int id = it->first;
      ++it;
      tcp_.close(id);
      drop(id);
    } else {
      ++it;
    }
  }
}

void RigServer::reportCount() {
  const int n = static_cast<int>(clients_.size());
  if (n == reported_) return;
  reported_ = n;
  if (onClients_) onClients_(n);
}

bool RigServer::readReady() {
  events_.clear();
  tcp_.takeEvents(events_);
  for (const TcpEvent& e : events_) take(e);
  closeFinished();
  reportCount();
  // The transmit time is up: unkeyed by the handler, on the bus like any request.
  if (const std::optional<int64_t> until = deadlineNs(); until && clock_.nowNs() >= *until) {
    keyer_ = 0;
    unkeyDue_ = true;
  }
  // Inside the handler's own waits, lines left are the handler's business: remembering them
  // would run it again at once, before the foreground could read a key.
  return !serving_ && (anyWaiting() || unkeyWaits());
}

bool RigServer::anyWaiting() const {
  for (const auto& [id, c] : clients_) {
    if (c.waiting()) return true;
  }
  return false;
}

bool RigServer::deliver(int id, const RigOutcome& outcome) {
  tcp_.send(id, outcome.reply);
  if (!outcome.close) return true;
  tcp_.close(id);
  drop(id);
  return false;
}

bool RigServer::answerLine(int id, Client& client) {
  if (!client.cutOff.empty()) {
    const std::vector<RigRequest> cut = std::move(client.cutOff);
    client.cutOff.clear();
    for (const RigRequest& r : cut) {
      if (!deliver(id, answerWithPortClosed(r))) return false;
    }
    return true;
  }
  const RigLine line = client.reader.take();
  if (client.reader.wantsInput()) tcp_.setReading(id, true);
  if (line.tooLong) {
    tcp_.send(id, "RPRT " + std::to_string(rigerr::kInvalid) + "\n");
    return true;
  }
  // A copy: a set waits for the bus, and meanwhile the client may have gone.
  const RigClient who = client.who;
  const std::vector<RigRequest> requests = parseRigLine(line.text);
  // answer: the error number the request was answered with, none when a failure cut it off.
  auto notePtt = [&](const RigRequest& r, std::optional<int> answer) {
    if (!r.spec || r.spec->id != RigCommand::kSetPtt) return;
    // A client refused the transmitter takes nothing over: the keyer's leaving still unkeys it.
    if (answer == rigerr::kNotPermitted) return;
    keyer_ = control_.keyedSinceNs() ? id : 0;
    // The client asked for it off and the bus lost it twice: still due, tried at every run.
    // One who keyed it takes it over from an unkey still due for an earlier keyer.
    if (keyer_ != 0) unkeyDue_ = asksUnkey(r) || (unkeyDue_ && answer != rigerr::kOk);
  };
  for (size_t i = 0; i < requests.size(); ++i) {
    const RigRequest& r = requests[i];
    RigOutcome o;
    try {
      o = carryOut(r, control_, who);
    } catch (const ProgramEnd&) {
      throw;  // the connections end with the program
    } catch (...) {
      // A failure cut the request off on its way to the start-up loop: the report it leads to
      // answers it and the rest of the line as it answers every request (keepSafe), or, where
      // none stands, the next run does; the radio sees none of them again.
      notePtt(r, std::nullopt);
      if (auto it = clients_.find(id); it != clients_.end()) {
        it->second.cutOff.assign(requests.begin() + static_cast<std::ptrdiff_t>(i), requests.end());
      }
      throw;
    }
    notePtt(r, o.code);
    if (!clients_.count(id)) {
      // Gone while its request was carried out: what it keyed is unkeyed.
      if (keyer_ == id) drop(id);
      return false;
    }
    if (!deliver(id, o)) return false;
  }
  return clients_.count(id) > 0;
}

void RigServer::serve() {
  {
    const Serving mark(serving_);
    unkeyIfDue();
    std::vector<int> ids;
    for (const auto& [id, c] : clients_) {
      if (c.waiting()) ids.push_back(id);
    }
    for (int id : ids) {
      // Each answer may wait, and connections come and go while it does.
      auto it = clients_.find(id);
      if (it == clients_.end() || !it->second.waiting()) continue;
      const Answering answering(answering_, id);
      answerLine(id, it->second);
    }
  }
  closeFinished();
  reportCount();
  {
    // A keyer that went during the run is unkeyed before the handler returns.
    const Serving mark(serving_);
    unkeyIfDue();
  }
  // No byte may come to announce what is left: the next wait returns at once for it.
  if (anyWaiting() || unkeyWaits()) tcp_.wake();
}

}  // namespace quillon
