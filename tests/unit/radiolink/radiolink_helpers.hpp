#pragma once
// Small helpers shared by the radio-link tests.

#include <cstdint>
#include <string>
#include <vector>

#include "radiolink/frames.hpp"

namespace quillon::test {

// The ReceivedText of the bytes of one frame as they arrive: newest byte first, jam and end
// bytes left out. Written independently of the reception code so the tests can check it.
inline std::string receivedTextOf(const std::vector<uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (b == civ::kJam || b == civ::kEnd) continue;
    text.insert(text.begin(), {kHex[b >> 4], kHex[b & 15]});
  }
  return text;
}

inline std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

}  // namespace quillon::test
