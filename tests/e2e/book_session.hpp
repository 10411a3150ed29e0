#pragma once
// Shared steps of the MemoryBook, scan and configuration end-to-end tests: a run of Quillon
// against the simulated radio, started from a given CONFIG.QLN, and the frames it should send.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.hpp"

namespace e2e::book {

inline constexpr std::string_view kMenuPrompt = "INPUT MENU NO. or F-Key or:";
inline constexpr std::string_view kSaveQuestion =
    "Configuration/Memories have been updated, Save them? (Y/N)";

// The lines of a configuration file, each ended by CR LF.
std::string configLines(std::initializer_list<std::string_view> lines);

// The header of a file in the current layout up to the scan count line, for radio choice,
// port, scan delay and scan count.
std::string currentHeader(int radio, int port, int delay, int scanCount);

// Starts the simulator, with every frame it hears logged; false when it did not come up.
bool startLoggingSim(Harness& h);
// Starts Quillon with this CONFIG.QLN (none when not given), answers the time and date prompts
// with Enter and waits for the main menu; false when the main menu never came.
bool startQuillonWith(Harness& h, std::optional<std::string> config, QuillonOptions options = {});
// Both, the radio on the first port.
bool startWithConfig(Harness& h, std::optional<std::string> config);

// A frame from the controller to the radio at this address: "FEFE04E0" + command and data +
// "FD". Command and data are hex text.
std::string toRadio(uint8_t address, std::string_view commandAndData);
// The Frequency Set frame for this frequency, 4 BCD bytes for address 04h and 5 otherwise.
std::string frequencySet(uint8_t address, int64_t hz);

// Types the keys and returns the frames heard from then on, once count of them have come.
std::vector<std::string> typeAndHear(Harness& h, std::string_view keys, size_t count);

// "b" at the main menu, waiting until the IC-735's band edges are shown: until then the program
// takes no frequency report over.
bool readIc735BandEdges(Harness& h);

// Esc at the main menu, "y" at the save question; true when the program then ended with 0.
bool quitSaving(Harness& h);

}  // namespace e2e::book
