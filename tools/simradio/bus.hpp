#pragma once
// The radio's two sides of the single-wire bus: collecting the controller's bytes into frames,
// and putting the radio's own bytes on the wire at the line's pace.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace simradio {

// A frame is FE FE ... FD. Bytes outside a frame are noise and are dropped; a jam byte means a
// collision and abandons the frame being collected.
class FrameAssembler {
 public:
  // Feeds one byte; true when it completed a frame, which frame() then holds.
  bool add(uint8_t byte);
  const std::vector<uint8_t>& frame() const { return frame_; }
  // No frame is being collected: the next preamble starts one.
  bool idle() const { return collecting_.empty(); }

 private:
  // A frame this long without its end byte is garbage.
  static constexpr size_t kMaxFrame = 64;
  std::vector<uint8_t> collecting_;
  std::vector<uint8_t> frame_;
};

// Bytes leave one after another, each taking byteNs on the wire (0: as fast as possible).
class Transmitter {
 public:
  explicit Transmitter(int64_t byteNs) : byteNs_(byteNs) {}

  void setByteNs(int64_t ns) { byteNs_ = ns; }
  int64_t byteNs() const { return byteNs_; }

  // Queues the radio's bytes, the first no earlier than notBeforeNs, each after what is already
  // on the wire. Returns the time the last of them has left the wire.
  int64_t send(std::span<const uint8_t> bytes, int64_t notBeforeNs, bool fromRadio = true);
  // The echo of a byte the controller has on the wire from atNs: heard then, not after the
  // radio's own bytes. Returns the time it has left the wire.
  int64_t echo(uint8_t byte, int64_t atNs);

  // The radio's byte that a byte put on the wire at atNs meets, if any. A queued byte is written
  // to the device when its due time comes; it is on the wire the byte time before, as a
  // receiver has it only once its stop bit is through.
  std::optional<uint8_t> radioByteAt(int64_t atNs) const;
  // Replaces that byte: the wire carries one garbled byte.
  void garbleRadioByteAt(int64_t atNs, uint8_t value);
  // When the next queued byte is due; nullopt when nothing is queued.
  std::optional<int64_t> nextDue() const;

  enum class Result { kDone, kBlocked, kGone };
  // Writes every byte that is due by nowNs in one write. kBlocked: the device takes no more for
  // now (wait for POLLOUT); kGone: the device failed.
  Result flush(int fd, int64_t nowNs);

  // Counts of bytes ever queued and ever written, to tell when a given byte has gone out.
  uint64_t queuedTotal() const { return queuedTotal_; }
  uint64_t writtenTotal() const { return queuedTotal_ - queue_.size(); }
  void clear() { queue_.clear(); }

 private:
  struct Slot {
    uint8_t value;
    int64_t due;
    bool fromRadio;
  };
  bool overlaps(const Slot& s, int64_t atNs) const;
  int64_t byteNs_;
  int64_t wireFreeAt_ = 0;
  uint64_t queuedTotal_ = 0;
  std::deque<Slot> queue_;
};

}  // namespace simradio
