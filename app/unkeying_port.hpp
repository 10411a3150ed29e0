#pragma once
// The serial port as the run uses it: before it closes, however the run ends (leaving, a fatal
// or abort report, a signal, a lost terminal, a failure nobody expected), a transmitter that a
// sharing program keyed through the program is unkeyed with its last frame.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/locations.hpp"
#include "core/state.hpp"
#include "platform/platform.hpp"
#include "platform/terminal/terminal_guard.hpp"

namespace quillon {

class UnkeyingPort : public SerialPort {
 public:
  // The guard gets the unkey frame as its crash path's last words while the port is open with a
  // radio that keys on a CI-V command: a crash cannot run the unkey below.
  // The wait and the clock give the unkey at the port's closing its time to come back.
  UnkeyingPort(SerialPort& port, TerminalGuard& guard, IoWait& wait, MonotonicClock& clock)
      : port_(port), guard_(guard), wait_(wait), clock_(clock) {}
  // Unkeys written at the port's closing before it closes all the same: each one the bus lost
  // costs a pacing wait, so a bus that loses them all still lets the program end.
  static constexpr int kClosingTries = 3;
  UnkeyingPort(const UnkeyingPort&) = delete;
  UnkeyingPort& operator=(const UnkeyingPort&) = delete;

  // The radio state that says whether the transmitter is keyed, and at which address, for as
  // long as the watch lives; when it ends, however the run ends, it unkeys first. A stop
  // (SIGTSTP) unkeys too, as the program could do nothing while stopped; stopUnkeyed then
  // shows it (it must not throw).
  class Watch {
   public:
    // paceNs: the pacing wait the run gives a frame, which the last unkeys have to come back.
    Watch(UnkeyingPort& port, RadioState& radio, std::function<void()> stopUnkeyed = {},
          std::function<int64_t()> paceNs = {})
        : port_(port) {
      port_.radio_ = &radio;
      port_.paceNs_ = std::move(paceNs);
      port_.guard_.setBeforeStop([this, shown = std::move(stopUnkeyed)] {
        if (port_.unkey() && shown) shown();
      });
    }
    ~Watch() {
      port_.guard_.setBeforeStop({});
      port_.unkey();
      port_.radio_ = nullptr;
      port_.paceNs_ = {};
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    UnkeyingPort& port_;
  };

  void open(const std::string& path, Location loc) override { port_.open(path, loc); }
  void close() override;
  bool isOpen() const override { return port_.isOpen(); }
  int fd() const override { return port_.fd(); }
  bool fillReceiveBuffer() override { return port_.fillReceiveBuffer(); }
  size_t read(uint8_t* buf, size_t max, Location loc) override { return port_.read(buf, max, loc); }
  size_t waiting() const override { return port_.waiting(); }
  std::span<const uint8_t> peek() const override { return port_.peek(); }
  void skip(size_t n) override { port_.skip(n); }
  void write(std::span<const uint8_t> bytes, Location loc) override;
  std::string openAdvice() const override { return port_.openAdvice(); }

 private:
  // True when the transmitter was keyed (and the frame went out if the port is open).
  bool unkey() noexcept;
  // Keeps the crash path's unkey frame right for the radio the frames go to.
  void armCrashUnkey();
  // Writes the unkey and waits a pacing wait for its echo or acknowledgement.
  bool unkeyTaken(const std::vector<uint8_t>& frame);

  SerialPort& port_;
  TerminalGuard& guard_;
  IoWait& wait_;
  MonotonicClock& clock_;
  std::function<int64_t()> paceNs_;
  uint8_t armedAddress_ = 0;
  int armedFd_ = -1;
  RadioState* radio_ = nullptr;
};

}  // namespace quillon
