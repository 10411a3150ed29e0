#pragma once
// The modes a mode report can name: bus code, the label shown for it (also the function-key
// label of the key that sets it) and the mode name other parts store and log.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "radiolink/radio_models.hpp"

namespace quillon {

struct ModeEntry {
  uint8_t code;
  std::string_view label;  // five characters, as shown in the status area
  std::string_view name;   // "LSB" ... "FM"; two blanks where the code names no mode
};

// Codes 06 and 07 are no modes; a report carrying one shows the VFO labels that follow the mode
// labels on the function keys.
inline constexpr std::array<ModeEntry, 8> kModeTable = {{
    {0x00, " LSB ", "LSB"},
    {0x01, " USB ", "USB"},
    {0x02, " A M ", "AM"},
    {0x03, " C W ", "CW"},
    {0x04, " RTTY", "RTTY"},
    {0x05, " F M ", "FM"},
    {0x06, "VFO A", "  "},
    {0x07, "VFO B", "  "},
}};

inline constexpr std::string_view kNoModeName = "  ";

// The mode text of a mode report (" USB ", "FM-N", "------", ...) as the catalog's radios are
// read. sevenBytes: the text is one whole frame of seven bytes and nothing else, the mode and the
// filter byte after it; only then is the pair read as such.
std::string decodeModeText(std::string_view receivedText, bool sevenBytes);
// The same for this model: a mode beyond the six that the model has (CW-R, DV, ...) shows the
// model's label for it.
std::string decodeModeText(std::string_view receivedText, bool sevenBytes, const RadioModel& model);

// The mode name of a mode text: a label gives its name, and so does the empty text, which
// stands for the first label (no mode report yet); any other text gives two blanks.
std::string_view modeNameFor(std::string_view modeText);

// The code of the mode whose name starts with this letter; none for a letter no mode has.
std::optional<uint8_t> modeCodeForLetter(char letter);

}  // namespace quillon
