#pragma once
// The command interface on standard input: one command a line, answered "ok" or "error <why>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simradio {

class Simulator;

struct Answer {
  std::string text;
  // Hold the answer back until the transmitter has written this many bytes, so that whoever
  // reads "ok" knows the bytes are on their way to the controller.
  std::optional<uint64_t> afterWritten;
  bool quit = false;
};

Answer runCommand(Simulator& sim, std::string_view line);

// "14.2001" (MHz, up to six decimals) in hertz.
std::optional<int64_t> parseMhz(std::string_view text);
// "FE FE 00 04" or "FEFE0004".
std::optional<std::vector<uint8_t>> parseHex(std::string_view text);

}  // namespace simradio
