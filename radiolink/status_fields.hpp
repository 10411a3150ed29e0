#pragma once
// Where the status fields stand on rows 1 and 2, for everything that writes them.

namespace quillon::status {

inline constexpr int kStatusRow = 1;  // frequency and band edges
inline constexpr int kDetailRow = 2;  // offset, acknowledgement, mode, VFO
inline constexpr int kValueCol = 43;
inline constexpr int kAfterFrequencyCol = 60;
inline constexpr int kAckCol = 60;
inline constexpr int kModeCol = 63;
inline constexpr int kModeWidth = 6;
inline constexpr int kVfoCol = 74;

}  // namespace quillon::status
