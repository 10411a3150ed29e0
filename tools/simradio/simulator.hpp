#pragma once
// The simulated radio on its pseudo-terminal: one poll() loop over the commands on standard
// input, the bus and the radio's reply timers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/simradio/bus.hpp"
#include "tools/simradio/pty.hpp"
#include "tools/simradio/radio.hpp"

namespace simradio {

struct Options {
  std::optional<uint8_t> address;  // nullopt: adopt the first address the controller uses
  bool fast = false;               // no line pacing and no reply delay
  std::optional<int64_t> replyDelayNs;
  bool log = false;
  // The controller's bytes that meet the radio's on the wire are garbled and jammed.
  bool collisions = true;
  RadioOptions radio;
};

class Simulator {
 public:
  explicit Simulator(const Options& options);

  // Prints "PTY <path>" and serves the bus and the commands until "quit", the end of standard
  // input or SIGTERM. Returns the exit status.
  int run();

  // What the commands reach.
  Radio& radio() { return radio_; }
  bool busOpen() const { return pty_.isOpen(); }
  bool silent() const { return silent_; }
  // Bytes put on the bus now, unpaced by any reply delay. Returns the transmitter count that
  // tells when the last of them has been written.
  uint64_t inject(std::span<const uint8_t> bytes);
  // A frame the radio sends of its own accord (a transceive broadcast); split when asked to.
  uint64_t broadcast(std::span<const uint8_t> frame);
  void setFast(bool on);
  void setSplit(bool on) { split_ = on; }
  void setSilent(bool on) { silent_ = on; }
  void setEcho(bool on) { echo_ = on; }
  void setLog(bool on) { log_ = on; }
  void setCollisions(bool on) { options_.collisions = on; }
  void hangup();
  // One line on standard output.
  void say(std::string_view line);

 private:
  struct Reply {
    int64_t at;
    std::vector<uint8_t> bytes;
  };
  struct PendingAnswer {
    std::string text;
    uint64_t written;  // answered once the transmitter has written this many bytes
  };

  int64_t replyDelayNs() const;
  uint64_t sendSplit(std::span<const uint8_t> bytes, int64_t notBeforeNs);
  void hearBytes(const uint8_t* bytes, size_t count, int64_t now);
  // What a byte the controller has on the wire from `at` becomes, with its echo; a collision
  // owes the bus a jam. The radio hears the result.
  uint8_t putControllerByte(uint8_t byte, int64_t at, bool& collided);
  void onMaster(short revents, int64_t now);
  void onStdin();
  void sendDueReplies(int64_t now);
  void flushBus(int64_t now);
  // Runs buffered command lines in order; false when "quit" was among them.
  bool runCommands();
  std::optional<int64_t> nextDeadline() const;

  Options options_;
  Pty pty_;
  Transmitter transmitter_;
  FrameAssembler assembler_;
  Radio radio_;
  std::vector<Reply> replies_;  // by time
  std::optional<PendingAnswer> pending_;
  std::string input_;
  bool stdinOpen_ = true;
  bool busBlocked_ = false;
  bool split_ = false;
  bool silent_ = false;
  bool echo_ = true;
  bool log_ = false;
  int64_t controllerWireFreeAt_ = 0;
  int64_t jamUntil_ = 0;  // the jam of the last collision is on the wire until then
  bool jamOwed_ = false;
};

int64_t monotonicNs();

}  // namespace simradio
