#include "runner/bus_radio.hpp"

#include <algorithm>
#include <cstdio>

#include "tools/simradio/radio.hpp"

namespace bench {

namespace {
constexpr uint8_t kPreamble = 0xFE, kEnd = 0xFD, kController = 0xE0, kAck = 0xFB;
}  // namespace

std::vector<uint8_t> bcdFrequency(int64_t hz, uint8_t address) {
  // The simulated radio's coder, independent of the program's.
  return simradio::encodeBcd(hz, address == 0x04 ? 4 : 5);
}

std::vector<uint8_t> frame(uint8_t to, uint8_t from, uint8_t command,
                           const std::vector<uint8_t>& data) {
  // Sized once and filled in place (GCC 12 mistakes insert-after-init for an overflow).
  std::vector<uint8_t> f(6 + data.size());
  f[0] = f[1] = kPreamble;
  f[2] = to;
  f[3] = from;
  f[4] = command;
  std::copy(data.begin(), data.end(), f.begin() + 5);
  f.back() = kEnd;
  return f;
}

std::string frequencyField(int64_t hz) {
  char text[32];
  // Shown to 10 Hz, rounded half to even on the exact decimal value: for whole hertz the only
  // halves are ...5 Hz, and the benchmark never sends those.
  std::snprintf(text, sizeof text, "%11.5f mHZ  ", static_cast<double>(hz) / 1e6);
  return text;
}

std::vector<uint8_t> BusRadio::take(const uint8_t* bytes, size_t n, int64_t nowNs) {
  std::vector<uint8_t> out(bytes, bytes + n);  // the bus echo
  for (size_t i = 0; i < n; ++i) {
    if (current_.empty()) currentStartNs_ = nowNs;
    current_.push_back(bytes[i]);
    if (bytes[i] != kEnd) continue;
    frames_.push_back({currentStartNs_, current_});
    std::vector<uint8_t> reply = answerTo(current_);
    out.insert(out.end(), reply.begin(), reply.end());
    current_.clear();
  }
  return out;
}

std::vector<uint8_t> BusRadio::answerTo(const std::vector<uint8_t>& f) {
  if (!answer || f.size() < 6 || f[2] != address_ || f[3] != kController) return {};
  const uint8_t command = f[4];
  const std::vector<uint8_t> data(f.begin() + 5, f.end() - 1);
  switch (command) {
    case 0x02: {
      std::vector<uint8_t> edges = bcdFrequency(lowerHz, address_);
      edges.push_back(0x2D);
      const std::vector<uint8_t> upper = bcdFrequency(upperHz, address_);
      edges.insert(edges.end(), upper.begin(), upper.end());
      return frame(kController, address_, 0x02, edges);
    }
    case 0x03:
      return frame(kController, address_, 0x03, bcdFrequency(frequencyHz, address_));
    case 0x04:
      return frame(kController, address_, 0x04, {0x01});
    case 0x0C:
      return frame(kController, address_, 0x0C, {0x00, 0x00, 0x00});
    case 0x05:
      frequencyHz = simradio::decodeBcd(data).value_or(frequencyHz);
      return frame(kController, address_, kAck);
    default:
      return frame(kController, address_, kAck);
  }
}

}  // namespace bench
