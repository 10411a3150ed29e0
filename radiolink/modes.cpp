#include "radiolink/modes.hpp"

#include "radiolink/frames.hpp"

namespace quillon {

namespace {

std::string labelOrDashes(int code) {
  if (code < 0 || code >= static_cast<int>(kModeTable.size())) return "------";
  return std::string(kModeTable[static_cast<size_t>(code)].label);
}

// Data byte n from the end of a report as the byte it is; none when its characters are no hex
// digits.
std::optional<uint8_t> byteFromEnd(std::string_view receivedText, size_t n) {
  const size_t at = 2 * (n - 1);
  if (receivedText.size() < at + 2) return std::nullopt;
  int value = 0;
  for (const char c : receivedText.substr(at, 2)) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return static_cast<uint8_t>(value);
}

constexpr uint8_t kLastOfTheSixModes = 0x05;

}  // namespace

std::string decodeModeText(std::string_view receivedText, bool sevenBytes,
                           const RadioModel& model) {
  // The mode byte comes before the filter byte of a seven-byte frame.
  if (const std::optional<uint8_t> code = byteFromEnd(receivedText, sevenBytes ? 2 : 1)) {
    if (*code > kLastOfTheSixModes) {
      if (const ModelMode* mode = modeOf(model, *code)) return std::string(mode->label);
    }
  }
  return decodeModeText(receivedText, sevenBytes);
}

std::string decodeModeText(std::string_view receivedText, bool sevenBytes) {
  // The last data byte: the mode, or on most radios the filter byte that follows it.
  const int last = civ::dataByteFromEnd(receivedText, 1);
  if (last >= static_cast<int>(kModeTable.size())) return "------";
  // The length alone does not tell: a one-byte report after a stray byte is fourteen
  // characters too, and its second byte from the end is the command.
  if (sevenBytes) {
    const std::string_view pair = receivedText.substr(0, 4);
    if (pair == "0005") return "SSB(R7000)";
    if (pair == "0205") return "FM-N";
    if (pair == "0204") return "RTTY-N";
    if (pair == "0203") return " C W-N";
    return labelOrDashes(civ::dataByteFromEnd(receivedText, 2));
  }
  return labelOrDashes(last);
}

std::string_view modeNameFor(std::string_view modeText) {
  if (modeText.empty()) return kModeTable[0].name;
  for (const ModeEntry& m : kModeTable) {
    if (m.label == modeText) return m.name;
  }
  return kNoModeName;
}

std::optional<uint8_t> modeCodeForLetter(char letter) {
  for (const ModeEntry& m : kModeTable) {
    if (m.name != kNoModeName && m.name[0] == letter) return m.code;
  }
  return std::nullopt;
}

}  // namespace quillon
