#pragma once
// What a child was started with, read from the /proc/PID/status text it left: the signals it had
// blocked or ignored.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quillon::test {

// The set of field ("SigBlk", "SigIgn"), bit n for signal n + 1, less glibc's two real-time
// signals of its own (32 and 33), which it keeps ignored in every child; every bit when the field
// is missing.
inline uint64_t childSignals(const std::string& status, const std::string& field) {
  const size_t at = status.find(field + ":\t");
  EXPECT_NE(at, std::string::npos) << field;
  if (at == std::string::npos) return ~0ull;
  constexpr uint64_t kGlibcOwn = 3ull << 31;
  return std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16) & ~kGlibcOwn;
}

}  // namespace quillon::test
