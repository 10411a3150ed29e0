/*
 * Turns bytes arriving in pieces of any size into queued lines, keeping the unfinished line
 * between calls.
 */
#include "rigshare/line_reader.hpp"

namespace quillon {

void RigLineReader::add(std::string_view bytes) {
  for (char c : bytes) {
    const bool lfOfCrLf = c == '\n' && afterCr_;
    afterCr_ = c == '\r';
    if (lfOfCrLf) continue;
    if (c == '\r' || c == '\n') {
      if (!dropping_) lines_.push_back(RigLine{std::move(partial_), false});
      partial_.clear();
      dropping_ = false;
    } else if (dropping_) {
      continue;
    } else if (partial_.size() == kRigLineMax) {
      // A line of exactly 4096 bytes still passes; the next byte lands here.
      lines_.push_back(RigLine{{}, true});
      partial_.clear();
      dropping_ = true;
    } else {
      partial_ += c;
    }
  }
}

// Call only while hasLine() holds.
RigLine RigLineReader::take() {
  RigLine l = std::move(lines_.front());
  lines_.pop_front();
  return l;
}

}  // namespace quillon
