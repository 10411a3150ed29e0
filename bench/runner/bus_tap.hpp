#pragma once
// A tap on the serial line between a program and the simulated radio: the program opens the
// tap's pseudo-terminal, and a thread of its own copies the bytes both ways to simradio's,
// noting when the first byte of each frame the program sends arrives. Copying costs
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
  int64_t startNs;  // the first byte read from the program
  std::vector<uint8_t> bytes;
};

class BusTap {
 public:
  // Opens simradio's device; the program is to open device().
  explicit BusTap(const std::string& radioDevice);
  ~BusTap();
  BusTap(const BusTap&) = delete;
  BusTap& operator=(const BusTap&) = delete;

  const std::string& device() const { return slavePath_; }
  std::vector<TappedFrame> frames() const;

 private:
  void run();

  int master_ = -1;
  int keeper_ = -1;  // the slave, held open so the master never sees a hang-up
  int radio_ = -1;
  int stop_[2] = {-1, -1};
  std::string slavePath_;
  mutable std::mutex mutex_;
  std::vector<TappedFrame> frames_;
  std::vector<uint8_t> current_;
  int64_t currentStartNs_ = 0;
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

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string device_;
};

}  // namespace bench
