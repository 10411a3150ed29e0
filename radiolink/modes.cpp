#include "radiolink/modes.hpp"

#include "radiolink/frames.hpp"

namespace quillon {

std::string decodeModeText(std::string_view receivedText) {
  const int v = civ::lastDataByte(receivedText);
  if (v >= static_cast<int>(kModeTable.size())) return "------";
  // Exactly seven bytes: a mode with a filter byte (some radios send one after the mode).
  if (receivedText.size() == 14) {
    const std::string_view pair = receivedText.substr(0, 4);
    if (pair == "0005") return "SSB(R7000)";
    if (pair == "0205") return "FM-N";
    if (pair == "0204") return "RTTY-N";
    if (pair == "0203") return " C W-N";
    return "------";
  }
  return std::string(kModeTable[static_cast<size_t>(v)].label);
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
