#pragma once
// The bytes typed at the terminal, read without blocking.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.hpp"
#include "platform/wait/readiness.hpp"

namespace quillon {

class StdinKeyInput : public KeyInput {
 public:
  // With readiness (filled by the PollWait that watches the keyboard), a keyboard the last wait
  // found quiet is not asked again until the next wait.
  explicit StdinKeyInput(int fd = 0, Readiness* readiness = nullptr)
      : fd_(fd), readiness_(readiness) {}
  int fd() const override { return fd_; }
  // What is waiting, or 0. The descriptor itself stays blocking: it is shared with the parent
  // shell and the command shell started from the menu, which expect a blocking terminal.
  size_t read(uint8_t* buf, size_t max) override;
  // A read found the end of input or failed: the terminal is closed or hung up.
  bool gone() const override { return gone_; }

 private:
  int fd_;
  Readiness* readiness_;
  bool gone_ = false;
};

// The Esc time that ESCDELAY asks for, in nanoseconds: a whole number of milliseconds, as curses
// programs read it, at most 10 s. None when unset, empty or not such a number.
std::optional<int64_t> escDelayNs(const char* value);

}  // namespace quillon
