#include "tools/simradio/bus.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "radiolink/frames.hpp"

namespace simradio {

bool FrameAssembler::add(uint8_t byte) {
  using namespace quillon::civ;
  if (byte == kJam) {
    collecting_.clear();
    return false;
  }
  if (byte == kPreamble) {
    // A preamble inside a frame starts a new one: FE never occurs in addresses or BCD data.
    if (collecting_.size() > 2) collecting_.clear();
    if (collecting_.size() < 2) collecting_.push_back(byte);
    return false;
  }
  if (collecting_.size() < 2) {
    collecting_.clear();  // noise, or a lone FE followed by something else
    return false;
  }
  collecting_.push_back(byte);
  if (byte == kEnd) {
    frame_.swap(collecting_);
    collecting_.clear();
    return true;
  }
  if (collecting_.size() >= kMaxFrame) collecting_.clear();
  return false;
}

int64_t Transmitter::send(std::span<const uint8_t> bytes, int64_t notBeforeNs, bool fromRadio) {
  int64_t at = notBeforeNs;
  for (uint8_t b : bytes) {
    int64_t due = std::max(at, wireFreeAt_);
    queue_.push_back({b, due, fromRadio});
    wireFreeAt_ = due + byteNs_;
    ++queuedTotal_;
  }
  return std::max(wireFreeAt_, notBeforeNs);
}

int64_t Transmitter::echo(uint8_t byte, int64_t atNs) {
  // Queued bytes are in the order they go out, which is the order of their times.
  auto pos = std::upper_bound(queue_.begin(), queue_.end(), atNs,
                              [](int64_t at, const Slot& s) { return at < s.due; });
  queue_.insert(pos, {byte, atNs, false});
  ++queuedTotal_;
  wireFreeAt_ = std::max(wireFreeAt_, atNs + byteNs_);
  return atNs + byteNs_;
}

bool Transmitter::overlaps(const Slot& s, int64_t atNs) const {
  // [atNs, atNs + byteNs) against [due - byteNs, due).
  return s.fromRadio && atNs < s.due && s.due < atNs + 2 * byteNs_;
}

std::optional<uint8_t> Transmitter::radioByteAt(int64_t atNs) const {
  if (byteNs_ == 0) return std::nullopt;  // unpaced: no byte stays on the wire
  for (const Slot& s : queue_)
    if (overlaps(s, atNs)) return s.value;
  return std::nullopt;
}

void Transmitter::garbleRadioByteAt(int64_t atNs, uint8_t value) {
  for (Slot& s : queue_) {
    if (overlaps(s, atNs)) {
      s.value = value;
      return;
    }
  }
}

std::optional<int64_t> Transmitter::nextDue() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.front().due;
}

Transmitter::Result Transmitter::flush(int fd, int64_t nowNs) {
  std::vector<uint8_t> due;
  for (const Slot& s : queue_) {
    if (s.due > nowNs) break;
    due.push_back(s.value);
  }
  if (due.empty()) return Result::kDone;
  ssize_t n = ::write(fd, due.data(), due.size());
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return Result::kBlocked;
    return Result::kGone;
  }
  queue_.erase(queue_.begin(), queue_.begin() + n);
  return static_cast<size_t>(n) < due.size() ? Result::kBlocked : Result::kDone;
}

}  // namespace simradio
