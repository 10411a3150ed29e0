#pragma once
// Cuts a client's byte stream into request lines. A line longer than the protocol allows is
// reported once and the rest of it dropped, so no client can make the program hold more than one
// line's worth of its bytes. A line ends at CR, at LF or at the pair CR LF, as rigctld takes
// either byte for the end of a request (some clients end theirs with CR alone).
// This is the one place line ends are seen; the lines handed on hold neither byte.

#include <deque>
#include <string>
#include <string_view>

#include "rigshare/protocol.hpp"

namespace quillon {

struct RigLine {
  std::string text;  // without its line end
  bool tooLong = false;
};

class RigLineReader {
 public:
  // Lines waiting beyond this are not taken from the connection until some have been answered.
  static constexpr size_t kQueuedLinesMax = 64;

  void add(std::string_view bytes);
  bool hasLine() const { return !lines_.empty(); }
  RigLine take();
  // Room for more input: the connection is read only while this holds.
  bool wantsInput() const { return lines_.size() < kQueuedLinesMax; }

 private:
  std::string partial_;
  bool dropping_ = false;  // inside the rest of a line already reported as too long
  bool afterCr_ = false;   // the last byte was CR: an LF now completes the same line end
  std::deque<RigLine> lines_;
};

}  // namespace quillon
