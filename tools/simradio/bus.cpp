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

int64_t Transmitter::send(std::span<const uint8_t> bytes, int64_t notBeforeNs) {
  int64_t at = notBeforeNs;
  for (uint8_t b : bytes) {
    int64_t due = std::max(at, wireFreeAt_);
    queue_.push_back({b, due});
    wireFreeAt_ = due + byteNs_;
    ++queuedTotal_;
  }
  return std::max(wireFreeAt_, notBeforeNs);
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
