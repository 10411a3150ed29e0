#pragma once
// Clients of Quillon's rig server for the end-to-end tests: Debian's rigctl as a child process,
// and a plain connection for what rigctl cannot send. Both wait by serving the harness, so the
// program's screen keeps being read while they wait.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.hpp"

namespace e2e {

// A loopback port nothing listens on at the moment of asking.
int freeLoopbackPort();
// The same on another IPv4 address of this machine.
int freePortOn(const std::string& host);
// An IPv4 address of this machine beyond the loopback interface; none when it has no such.
std::optional<std::string> nonLoopbackIpv4();

// The simulated radio started with simArgs and the program at its main menu, sharing the radio
// on the port of the loopback (unless env names QUILLON_RIGCTLD), with the variables of env
// besides (QUILLON_RADIO among them, for a newer radio).
void startSharing(Harness& h, int port, std::vector<std::string> simArgs,
                  std::vector<std::pair<std::string, std::string>> env = {});
// The same with the program's other options; their env gets the sharing variable when it lacks it.
void startSharing(Harness& h, int port, std::vector<std::string> simArgs, QuillonOptions options);

struct RigctlResult {
  int status = -1;  // exit status, -1 when it did not end in time
  std::string out;
  std::string err;
};

// rigctl -m 2 -r 127.0.0.1:port with the commands as its arguments.
RigctlResult runRigctl(Harness& h, int port, const std::vector<std::string>& commands,
                       Ms timeout = kTimeout);
// A client program: argv[0] found on the PATH, serving the harness while it runs.
RigctlResult runClient(Harness& h, std::vector<std::string> argv, Ms timeout = kTimeout);
// Debian's python3 with Hamlib's binding (python3-hamlib) running the script; HAMLIB_PORT is
// set to the port.
RigctlResult runHamlibPython(Harness& h, int port, const std::string& script,
                             Ms timeout = kTimeout);

class RawClient {
 public:
  RawClient(Harness& h, int port, const std::string& host = "127.0.0.1");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(std::string_view bytes);
  // Reads until what came holds `text` (or the connection ended, or time ran out); returns all
  // that came since the last call.
  std::string readUntil(std::string_view text, Ms timeout = kTimeout);
  // Reads until the server closes the connection; true when it did.
  bool waitForClose(Ms timeout = kTimeout);
  std::string received() const { return got_; }

 private:
  bool readSome();
  Harness& h_;
  int fd_ = -1;
  bool closed_ = false;
  std::string got_;
  size_t taken_ = 0;
};

}  // namespace e2e
