#pragma once
// The radio on the far side of the benchmark's serial device: it echoes every byte as the
// one-wire bus does and answers at once, without the 1200-baud pacing, so that the figures
// measure the program and not the simulated bus.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Packed-decimal bytes of a frequency in hertz, lowest pair first (4 bytes for address 04h).
std::vector<uint8_t> bcdFrequency(int64_t hz, uint8_t address);
// FE FE to from command data FD.
std::vector<uint8_t> frame(uint8_t to, uint8_t from, uint8_t command,
                           const std::vector<uint8_t>& data = {});
// The status field the program shows for a frequency: "#####.##### mHZ  ".
std::string frequencyField(int64_t hz);

struct SeenFrame {
  int64_t startNs;  // when its first byte was read
  std::vector<uint8_t> bytes;
};

class BusRadio {
 public:
  explicit BusRadio(uint8_t address) : address_(address) {}
  uint8_t address() const { return address_; }
  int64_t lowerHz = 30'000;
  int64_t upperHz = 30'000'000;
  int64_t frequencyHz = 14'200'000;
  bool answer = true;

  // Bytes the controller wrote, read at nowNs; returns what goes back on the bus (the echo,
  // then any answers).
  std::vector<uint8_t> take(const uint8_t* bytes, size_t n, int64_t nowNs);
  const std::vector<SeenFrame>& frames() const { return frames_; }
  void clearFrames() { frames_.clear(); }

 private:
  std::vector<uint8_t> answerTo(const std::vector<uint8_t>& f);

  uint8_t address_;
  std::vector<uint8_t> current_;
  int64_t currentStartNs_ = 0;
  std::vector<SeenFrame> frames_;
};

}  // namespace bench
