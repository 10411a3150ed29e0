#pragma once
// A tap on the serial line between a program and the simulated radio: the program opens the
// tap's pseudo-terminal, and a thread of its own copies the bytes both ways to simradio's,
// noting when the first and the end byte of each frame arrive, in both directions. Copying costs
// microseconds; simradio paces the bus at 1200 baud on its side as ever.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct TappedFrame {
  int64_t startNs;  // its first byte read
  std::vector<uint8_t> bytes;
  int64_t endNs = 0;  // its end byte read
};

class BusTap {
 public:
  // Opens simradio's device; the program is to open device().
  explicit BusTap(const std::string& radioDevice);
  ~BusTap();
  BusTap(const BusTap&) = delete;
  BusTap& operator=(const BusTap&) = delete;

  const std::string& device() const { return slavePath_; }
  // The frames the program sent, in order.
  std::vector<TappedFrame> frames() const;
  // The frames the radio sent the program (its echoes of the program's too), in order.
  std::vector<TappedFrame> fromRadio() const;

 private:
  void run();

  int master_ = -1;
  int keeper_ = -1;  // the slave, held open so the master never sees a hang-up
  int radio_ = -1;
  int stop_[2] = {-1, -1};
  std::string slavePath_;
  mutable std::mutex mutex_;
  // One direction of the line: the frames seen so far and the one coming.
  struct Direction {
    std::vector<TappedFrame> frames;
    TappedFrame current{0, {}};
  };
  // Notes the bytes read at t; under the mutex.
  static void note(Direction& d, const uint8_t* bytes, ssize_t n, int64_t t);
  Direction toRadio_, fromRadio_;
  std::thread thread_;
};

// simradio as a process: its device, and its standard input held open (it ends at its end).
class SimRadioProcess {
 public:
  SimRadioProcess(const std::string& path, const std::vector<std::string>& args);
  ~SimRadioProcess();
  SimRadioProcess(const SimRadioProcess&) = delete;
  SimRadioProcess& operator=(const SimRadioProcess&) = delete;
  const std::string& device() const { return device_; }
  // A line to its command input ("dial 14.2001"); its answers are left unread.
  void command(const std::string& line);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string device_;
};

}  // namespace bench
