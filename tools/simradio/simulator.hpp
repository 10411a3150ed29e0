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
  int baud = 1200;                 // the line's pace
  std::optional<bool> echo;        // nullopt: as the model's port does
  std::optional<int64_t> replyDelayNs;
  bool log = false;
  // The controller's bytes that meet the radio's on the wire are garbled and jammed.
  bool collisions = true;
  // The controller's frame after this many collides with a frame of the radio's, on purpose.
  std::optional<uint64_t> collideOnceAfter;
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
  void setEcho(bool on) {
    echo_ = on;
    echoChosen_ = true;
  }
  void setLog(bool on) { log_ = on; }
  void setCollisions(bool on) { options_.collisions = on; }
  // The controller's next frame collides; false when the wire is not paced (--fast).
  bool collideNext();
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
  // Reads what the controller has written so far, so that the radio listens before it talks.
  void drainMaster(int64_t now);
  // The radio starts a frame of its own just as the controller starts one.
  void startForcedCollision(int64_t at);
  void logCollision();
  void onStdin();
  bool replyStartsBy(const Reply& r, int64_t now) const;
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
  bool echoChosen_ = false;  // given by option or command, not the model's
  bool log_ = false;
  int64_t controllerWireFreeAt_ = 0;
  int64_t jamUntil_ = 0;  // the jam of the last collision is on the wire until then
  bool jamOwed_ = false;
  uint64_t framesHeard_ = 0;
  std::optional<uint64_t> collideAfter_;  // frames to let through before the forced collision
  int64_t forcedUntil_ = 0;               // the forced frame is on the wire until then
  bool forcing_ = false;                  // the collision being garbled was made on purpose
  int64_t collisionAt_ = 0;
  std::vector<uint8_t> garbled_;  // the bytes the wire carried in the collision not yet logged
};

int64_t monotonicNs();

}  // namespace simradio
