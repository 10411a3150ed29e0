#include "radiolink/frames.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include "radiolink/radio_catalog.hpp"

namespace quillon::civ {

namespace {

// Character `pos` (counted from 1) of a ReceivedText; a text cut short reads as zeros, so a
// damaged frame can never make a decoder look past its end.
char charAt(std::string_view text, size_t pos) {
  return pos >= 1 && pos <= text.size() ? text[pos - 1] : '0';
}

// Characters first..last read as a decimal number; anything but a digit counts as 0.
double decimalAt(std::string_view text, size_t first, size_t last) {
  double value = 0;
  for (size_t pos = first; pos <= last; ++pos) {
    const char c = charAt(text, pos);
    value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return value;
}

bool noValue(std::string_view text) {
  return text.substr(0, 2) == "FF";
}

// The rightmost `digits` decimal digits of floor(v), sign dropped; 0 for NaN and infinities.
// fmod is exact, so no digit is lost however large v is.
uint64_t rightmostDigits(double v, int digits) {
  if (!std::isfinite(v)) return 0;
  // Powers of ten from a table: pow() costs as much as the rest of building a frame.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5,  1e6,
                                            1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};
  const double modulus = digits >= 0 && digits < static_cast<int>(std::size(kPowersOfTen))
                             ? kPowersOfTen[digits]
                             : std::pow(10.0, digits);
  return static_cast<uint64_t>(std::fmod(std::fabs(std::floor(v)), modulus));
}

// Packed-decimal bytes of a number, lowest digit pair first.
std::vector<uint8_t> pairsLowestFirst(uint64_t value, int digits) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(digits / 2));
  for (int i = 0; i < digits / 2; ++i) {
    out.push_back(bcdByte(static_cast<int>(value % 100)));
    value /= 100;
  }
  return out;
}

struct SignatureShape {
  const char* head;  // the signature is head, the radio address in hex, tail
  const char* tail;
  FrameKind kind;
};

// Tried in this order; the first one found anywhere in a ReceivedText decides its kind.
constexpr SignatureShape kSignatureShapes[] = {
    {"00", "00FE", FrameKind::kFrequency},    // transceive frequency broadcast
    {"03", "E0FE", FrameKind::kFrequency},    // reply to frequency read
    {"01", "00FE", FrameKind::kMode},         // transceive mode broadcast
    {"04", "E0FE", FrameKind::kMode},         // reply to mode read
    {"FB", "E0FE", FrameKind::kAck},          // acknowledgement
    {"FA", "E0FE", FrameKind::kNak},          // negative acknowledgement
    {"02", "E0FE", FrameKind::kBandEdges},    // reply to band-edge read
    {"05E0", "FEFE", FrameKind::kFrequency},  // echo of our frequency set
    {"06E0", "FEFE", FrameKind::kMode},       // echo of our mode set
    {"07E0", "FEFE", FrameKind::kVfo},        // echo of our VFO select
    {"0C", "E0FE", FrameKind::kOffset},       // reply to offset read
};
static_assert(std::size(kSignatureShapes) == std::tuple_size_v<ReplySignatures>);

// The characters of the preamble after each signature in a whole frame: a reply's signature
// ends at its second preamble byte, an echo's takes in both.
constexpr auto kPreambleAfter = [] {
  std::array<size_t, std::size(kSignatureShapes)> after{};
  for (size_t i = 0; i < after.size(); ++i) {
    after[i] = std::string_view(kSignatureShapes[i].tail) == "FEFE" ? 0 : 2;
  }
  return after;
}();

}  // namespace

int frequencyDigits(uint8_t address) {
  return 2 * quillon::modelFor(address).frequencyBytes;
}

uint8_t bcdByte(int value) {
  static const std::array<uint8_t, 100> table = [] {
    std::array<uint8_t, 100> t{};
    for (int v = 0; v < 100; ++v) t[v] = static_cast<uint8_t>((v / 10) << 4 | (v % 10));
    return t;
  }();
  // Only the two lowest decimal digits fit in one byte.
  const int index = value < 0 ? (-(value % 100)) : value % 100;
  return table[index];
}

std::vector<uint8_t> buildFrame(uint8_t address, uint8_t command, std::span<const uint8_t> data) {
  // Sized once and filled in place (GCC 12 also mistakes insert-after-init for an overflow).
  std::vector<uint8_t> frame(6 + data.size());
  frame[0] = frame[1] = kPreamble;
  frame[2] = address;
  frame[3] = kController;
  frame[4] = command;
  std::copy(data.begin(), data.end(), frame.begin() + 5);
  frame.back() = kEnd;
  return frame;
}

std::string hexByte(uint8_t b) {
  return {kHexDigits[b >> 4], kHexDigits[b & 15]};
}

std::string forwardText(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) text += hexByte(b);
  return text;
}

std::string receivedTextOf(std::span<const uint8_t> frame) {
  std::string text;
  text.reserve(frame.size() * 2);
  for (size_t i = frame.size(); i-- > 0;) {
    if (frame[i] == kEnd || frame[i] == kJam) continue;
    text += hexByte(frame[i]);
  }
  return text;
}

std::vector<uint8_t> frequencyData(double mhz, uint8_t address) {
  const int digits = frequencyDigits(address);
  return pairsLowestFirst(rightmostDigits(mhz * 1'000'000, digits), digits);
}

std::array<uint8_t, 3> offsetData(double mhz) {
  const std::vector<uint8_t> bytes = pairsLowestFirst(rightmostDigits(mhz * 10'000, 6), 6);
  return {bytes[0], bytes[1], bytes[2]};
}

std::vector<uint8_t> channelData(int channel) {
  if (channel < 100) return {bcdByte(channel)};
  return {bcdByte(channel / 100 % 100), bcdByte(channel % 100)};
}

ReplySignatures buildReplySignatures(uint8_t address) {
  const std::string a = hexByte(address);
  ReplySignatures signatures;
  for (size_t i = 0; i < signatures.size(); ++i) {
    signatures[i] = kSignatureShapes[i].head + a + kSignatureShapes[i].tail;
  }
  return signatures;
}

FrameKind classify(std::string_view receivedText, const ReplySignatures& signatures) {
  // Every signature ends in "FE", a preamble byte, so one can only stand where an "FE" ends
  // it. A text holds few of those, while a plain search for each of eleven signatures in a text
  // full of zeros costs far more, and this runs for every frame heard. The places are found
  // once, and each signature, in order, is tried there alone.
  constexpr size_t kMaxEnds = 16;
  size_t ends[kMaxEnds];
  size_t endCount = 0;
  bool tooMany = false;
  for (size_t i = 1; i < receivedText.size(); ++i) {
    if (receivedText[i] != 'E' || receivedText[i - 1] != 'F') continue;
    if (endCount == kMaxEnds) {
      tooMany = true;  // noise made of FE: search the plain way
      break;
    }
    ends[endCount++] = i + 1;
  }
  for (size_t i = 0; i < signatures.size(); ++i) {
    const std::string_view sig = signatures[i];
    // An empty signature (none built yet) would be found in every text.
    if (sig.empty()) continue;
    bool found = false;
    if (tooMany || sig.size() < 2 || sig.substr(sig.size() - 2) != "FE") {
      found = receivedText.find(sig) != std::string_view::npos;
    } else {
      for (size_t e = 0; e < endCount && !found; ++e) {
        if (ends[e] < sig.size()) continue;
        const size_t at = ends[e] - sig.size();
        found = receivedText[at] == sig[0] && receivedText.substr(at, sig.size()) == sig;
      }
    }
    if (found) return kSignatureShapes[i].kind;
  }
  return FrameKind::kNone;
}

namespace {

// Whether a frame of this kind carries this many data bytes.
bool carries(FrameKind kind, size_t dataBytes, bool noValueMark, uint8_t address) {
  const size_t field = static_cast<size_t>(frequencyDigits(address) / 2);
  // A radio reports an empty value with one FF byte or a whole field of them.
  const bool emptyValue = noValueMark && dataBytes == 1;
  switch (kind) {
    case FrameKind::kFrequency:
      return dataBytes == field || emptyValue;
    case FrameKind::kBandEdges:
      return dataBytes == 2 * field + 1 || emptyValue;
    case FrameKind::kOffset:
      return dataBytes == 3 || emptyValue;
    case FrameKind::kMode:
      return dataBytes == 1 || dataBytes == 2;  // the mode, and on most radios its filter
    case FrameKind::kVfo:
      return dataBytes <= 1;  // VFO A or B, or VFO mode
    case FrameKind::kAck:
    case FrameKind::kNak:
      return dataBytes == 0;
    case FrameKind::kNone:
      break;
  }
  return false;
}

}  // namespace

std::optional<WholeFrame> wholeFrame(std::string_view receivedText,
                                     const ReplySignatures& signatures, uint8_t address) {
  // The frame's preamble is the first FE FE on a byte boundary: data bytes are decimal digits
  // or FF, and no address or command is FE.
  // Asked of every frame heard: looked at a character at a time, not through a compare each.
  const std::string_view t = receivedText;
  size_t preamble = std::string_view::npos;
  for (size_t i = 0; i + 4 <= t.size(); i += 2) {
    if (t[i] == 'F' && t[i + 1] == 'E' && t[i + 2] == 'F' && t[i + 3] == 'E') {
      preamble = i;
      break;
    }
  }
  if (preamble == std::string_view::npos) return std::nullopt;
  const std::string_view frame = t.substr(0, preamble + 4);
  for (size_t i = 0; i < signatures.size(); ++i) {
    const std::string_view sig = signatures[i];
    if (sig.empty()) continue;
    const size_t rest = kPreambleAfter[i];
    if (frame.size() < sig.size() + rest) continue;
    const size_t at = frame.size() - rest - sig.size();
    if (at % 2 != 0 || frame[at] != sig[0] || frame.substr(at, sig.size()) != sig) continue;
    const FrameKind kind = kSignatureShapes[i].kind;
    if (!carries(kind, at / 2, noValue(receivedText), address)) return std::nullopt;
    return WholeFrame{kind, at / 2, frame.size()};
  }
  return std::nullopt;
}

std::optional<double> decodeFrequency(std::string_view receivedText, uint8_t address) {
  if (noValue(receivedText)) return std::nullopt;
  return decimalAt(receivedText, 1, frequencyDigits(address)) / 1'000'000;
}

std::optional<BandEdges> decodeBandEdges(std::string_view receivedText, uint8_t address) {
  if (noValue(receivedText)) return std::nullopt;
  const size_t n = frequencyDigits(address);
  // The two characters after the upper edge are the radio's separator byte.
  const double upper = decimalAt(receivedText, 1, n);
  const double lower = decimalAt(receivedText, n + 3, 2 * n + 2);
  return BandEdges{lower / 1'000'000, upper / 1'000'000};
}

std::optional<double> decodeOffset(std::string_view receivedText) {
  if (noValue(receivedText)) return std::nullopt;
  return decimalAt(receivedText, 1, 6) / 10'000;
}

int dataByteFromEnd(std::string_view receivedText, int n) {
  const size_t first = 2 * static_cast<size_t>(n) - 1;
  return static_cast<int>(decimalAt(receivedText, first, first + 1));
}

char decodeVfo(std::string_view receivedText) {
  return receivedText.substr(0, 2) == "00" ? 'A' : 'B';
}

std::optional<std::string_view> subCommandReplyData(std::string_view t, uint8_t address,
                                                    uint8_t command, uint8_t sub) {
  // Asked of every frame heard: the header is put together in place, not on the heap.
  const auto text = hexText<6>({sub, command, address, kController, kPreamble, kPreamble});
  const std::string_view header(text.data(), text.size());
  if (t.size() <= header.size() || !t.ends_with(header)) return std::nullopt;
  return t.substr(0, t.size() - header.size());
}

}  // namespace quillon::civ
