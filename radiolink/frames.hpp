#pragma once
// The CI-V frame codec: pure functions, no state, no I/O.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"

namespace quillon::civ {

inline constexpr uint8_t kPreamble = 0xFE;
inline constexpr uint8_t kEnd = 0xFD;
inline constexpr uint8_t kJam = 0xFC;
inline constexpr uint8_t kAck = 0xFB;
inline constexpr uint8_t kNak = 0xFA;
inline constexpr uint8_t kController = 0xE0;
inline constexpr uint8_t kBroadcast = 0x00;
inline constexpr uint8_t kNoValue = 0xFF;

// Command bytes.
inline constexpr uint8_t kCmdTransceiveFrequency = 0x00;
inline constexpr uint8_t kCmdTransceiveMode = 0x01;
inline constexpr uint8_t kCmdReadBandEdges = 0x02;
inline constexpr uint8_t kCmdReadFrequency = 0x03;
inline constexpr uint8_t kCmdReadMode = 0x04;
inline constexpr uint8_t kCmdSetFrequency = 0x05;
inline constexpr uint8_t kCmdSetMode = 0x06;
inline constexpr uint8_t kCmdSelectVfo = 0x07;
inline constexpr uint8_t kCmdSelectMemory = 0x08;
inline constexpr uint8_t kCmdMemoryWrite = 0x09;
inline constexpr uint8_t kCmdMemoryToVfo = 0x0A;
inline constexpr uint8_t kCmdMemoryClear = 0x0B;
inline constexpr uint8_t kCmdReadOffset = 0x0C;
inline constexpr uint8_t kCmdWriteOffset = 0x0D;
inline constexpr uint8_t kCmdScan = 0x0E;
// Commands of today's radios, with their sub-commands.
inline constexpr uint8_t kCmdSplit = 0x0F;
inline constexpr uint8_t kCmdReadId = 0x19, kSubReadId = 0x00;
inline constexpr uint8_t kCmdSettings = 0x1A, kSubDataMode = 0x06;
inline constexpr uint8_t kCmdPtt = 0x1C, kSubPtt = 0x00;
inline constexpr uint8_t kCmdVfoFrequency = 0x25;
inline constexpr uint8_t kCmdVfoMode = 0x26;

// Mode codes 00 to 05.
inline constexpr uint8_t kModeLsb = 0, kModeUsb = 1, kModeAm = 2, kModeCw = 3, kModeRtty = 4,
                         kModeFm = 5;

// Decimal digits of a frequency field for the radio at this address (its catalog entry's width).
int frequencyDigits(uint8_t address);

// The packed-decimal byte of 0 to 99 (00h to 99h), from a table built once.
uint8_t bcdByte(int value);

// FE FE address E0 command data FD.
std::vector<uint8_t> buildFrame(uint8_t address, uint8_t command, std::span<const uint8_t> data);
// Two upper-case hex digits per byte, in transmission order ("FEFE1CE003FD").
std::string forwardText(std::span<const uint8_t> bytes);
std::string hexByte(uint8_t b);
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
// The same digits made in place, for the texts asked of every byte or frame heard.
template <size_t N>
constexpr std::array<char, 2 * N> hexText(const std::array<uint8_t, N>& bytes) {
  std::array<char, 2 * N> text{};
  for (size_t i = 0; i < N; ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 15];
  }
  return text;
}
// The ReceivedText a frame gives when it is heard: its bytes newest first, without the end byte.
std::string receivedTextOf(std::span<const uint8_t> frame);

// Data of command 05 for f MHz (the caller has added its 0.3 Hz nudge): whole hertz rounded
// down, 10 digits (8 for address 04) keeping the rightmost, packed lowest pair first.
std::vector<uint8_t> frequencyData(double mhz, uint8_t address);
// Data of command 0D: units of 100 Hz rounded down, magnitude only, 6 rightmost digits.
std::array<uint8_t, 3> offsetData(double mhz);
// Data of command 08 for a channel: one packed-decimal byte below 100 (01h..09h, 10h, 11h,
// 12h ...), two from 100 up, hundreds first (100 is 01h 00h), as the radios with more channels
// take it.
std::vector<uint8_t> channelData(int channel);

ReplySignatures buildReplySignatures(uint8_t address);

enum class FrameKind { kNone, kFrequency, kMode, kAck, kNak, kBandEdges, kVfo, kOffset };
// Kind of the first signature (in table order) found anywhere in the ReceivedText.
FrameKind classify(std::string_view receivedText, const ReplySignatures& signatures);

// The newest frame of a ReceivedText, when it arrived whole: from the start of the text, the data
// bytes (as many as its kind carries: a frequency or offset field or the single no-value byte,
// both band edges and their separator, a mode byte with or without its filter byte ...), then a
// signature and the rest of the preamble. Older bytes (noise before the preamble) may follow.
struct WholeFrame {
  FrameKind kind;
  size_t dataBytes;
  size_t chars;  // of the text, from its start to the frame's first preamble byte
};
// None for a text in which no signature stands so, as in a frame cut short, one run together
// with bytes of another (a collision, a lost end byte) or one with data its kind never carries.
std::optional<WholeFrame> wholeFrame(std::string_view receivedText,
                                     const ReplySignatures& signatures, uint8_t address);

// The value of a frequency, band-edge or offset report; nullopt for the "FF" no-value marker.
// A character that is not a decimal digit (noise; a working radio never sends one) reads as 0.
std::optional<double> decodeFrequency(std::string_view receivedText, uint8_t address);
struct BandEdges {
  double lower;
  double upper;
};
std::optional<BandEdges> decodeBandEdges(std::string_view receivedText, uint8_t address);
std::optional<double> decodeOffset(std::string_view receivedText);
// Data byte n of a report counted from its end (n = 1 is characters 1 and 2, the last data
// byte), its two digits read as a decimal number, as a mode report gives its mode.
int dataByteFromEnd(std::string_view receivedText, int n);
// 'A' or 'B'.
char decodeVfo(std::string_view receivedText);
// The data of a reply to the controller from the radio at this address to a read of command and
// sub-command (the text before FE FE E0 <radio> <command> <sub>, newest byte first), when the
// text is that frame alone; none for any other text.
std::optional<std::string_view> subCommandReplyData(std::string_view receivedText, uint8_t address,
                                                    uint8_t command, uint8_t sub);

}  // namespace quillon::civ
