#pragma once
// The simulated radio's end of a pseudo-terminal pair: the controller opens the slave path as
// its serial device, the radio reads and writes the master.

#include <string>

namespace simradio {

class Pty {
 public:
  // Throws std::runtime_error when no pair can be had.
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool isOpen() const { return master_ >= 0; }
  int masterFd() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  // Closes both ends: the device disappears and the controller sees a hang-up.
  void hangup();

 private:
  int master_ = -1;
  // A slave descriptor of our own, never read: without it the master reports a hang-up for as
  // long as no controller has the device open (before it starts and while it reopens the port),
  // and poll() would never block.
  int slaveKeeper_ = -1;
  std::string slavePath_;
};

}  // namespace simradio
