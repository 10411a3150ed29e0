/*
 * Turns one line of text into a call on the simulator or its radio and words the answer. The
 * commands are tried in the order of what they need: first those that work whatever the state of
 * the bus, then those that need it open, then those that also need the radio to have an address.
 * Commands that put bytes on the wire answer with a byte count to wait for; the others are
 * answered at once.
 */
#include "tools/simradio/commands.hpp"

#include <array>
#include <cctype>

#include "radiolink/frames.hpp"
#include "tools/simradio/simulator.hpp"

namespace simradio {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Gives -1 for anything but a hex digit. The cast to unsigned char matters because toupper is
// undefined for negative values, which a plain char can hold.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Answer ok() {
  return {"ok", std::nullopt, false};
}
Answer error(std::string why) {
  return {"error " + why, std::nullopt, false};
}
Answer okAfter(uint64_t written) {
  return {"ok", written, false};
}

std::optional<bool> parseSwitch(std::string_view arg) {
  if (arg == "on") return true;
  if (arg == "off") return false;
  return std::nullopt;
}

}  // namespace

// Works in integers, so no rounding creeps in: "14.2001" gives whole 14 and fraction 2001 with 4
// decimals, which two more zeros make 200100, so 14200100 Hz. ".5" and "14." are accepted; a sign,
// a second point or a text without digits is not.
std::optional<int64_t> parseMhz(std::string_view text) {
  int64_t whole = 0, fraction = 0;
  int decimals = 0;
  bool point = false, digits = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        whole = whole * 10 + (c - '0');
        // Tested at each digit, so a long row of digits is refused before it can overflow; 100000
        // itself still passes.
        if (whole > 100'000) return std::nullopt;
      } else if (decimals < 6) {
        fraction = fraction * 10 + (c - '0');
        ++decimals;
      } else if (c != '0') {
        return std::nullopt;  // finer than a hertz
      }
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  for (; decimals < 6; ++decimals) fraction *= 10;
  return whole * 1'000'000 + fraction;
}

// high holds the first digit of a pair until its second comes, -1 meaning none is waiting. Blanks
// may stand between pairs but not inside one: "FEFE 00" gives three bytes, "F E" is refused.
std::optional<std::vector<uint8_t>> parseHex(std::string_view text) {
  std::vector<uint8_t> out;
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (high >= 0) return std::nullopt;  // a lone digit
      continue;
    }
    int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  // An odd number of digits leaves high set; a text without any bytes is refused too.
  if (high >= 0 || out.empty()) return std::nullopt;
  return out;
}

Answer runCommand(Simulator& sim, std::string_view line) {
  line = trim(line);
  // Only a space ends the verb, so "dial", a tab and a frequency would be one unknown command.
  // Without a space find gives npos, and the verb is the whole line.
  std::string_view verb = line.substr(0, line.find(' '));
  std::string_view arg = trim(line.substr(verb.size()));
  Radio& radio = sim.radio();

  if (verb == "quit") return {"ok", std::nullopt, true};
  if (verb == "state") {
    sim.say("STATE " + radio.summary());
    return ok();
  }
  if (verb == "split" || verb == "silent" || verb == "fast" || verb == "echo" || verb == "log" ||
      verb == "collisions") {
    std::optional<bool> on = parseSwitch(arg);
    if (!on) return error("expected on or off");
    if (verb == "split") sim.setSplit(*on);
    if (verb == "silent") sim.setSilent(*on);
    if (verb == "fast") sim.setFast(*on);
    if (verb == "echo") sim.setEcho(*on);
    if (verb == "log") sim.setLog(*on);
    if (verb == "collisions") sim.setCollisions(*on);
    return ok();
  }
  if (verb == "collide") {
    if (!sim.collideNext()) return error("no collision on an unpaced bus");
    return ok();
  }
  if (verb == "hangup") {
    if (!sim.busOpen()) return error("already hung up");
    sim.hangup();
    return ok();
  }

  // Names are checked before the bus, so a mistyped command is reported as unknown even after a
  // hangup.
  if (verb != "dial" && verb != "mode" && verb != "filter" && verb != "data" && verb != "jam" &&
      verb != "noise" && verb != "raw")
    return error(line.empty() ? "empty command" : "unknown command " + std::string(verb));
  if (!sim.busOpen()) return error("hung up");

  if (verb == "jam") {
    static constexpr std::array<uint8_t, 5> kJamBurst{0xFC, 0xFC, 0xFC, 0xFC, 0xFC};
    return okAfter(sim.inject(kJamBurst));
  }
  if (verb == "noise" || verb == "raw") {
    std::optional<std::vector<uint8_t>> bytes = parseHex(arg);
    if (!bytes) return error("expected hex bytes");
    return okAfter(sim.inject(*bytes));
  }

  // jam, noise and raw are done by now: they send given bytes, while the commands below act on the
  // radio's own settings.
  if (!radio.hasAddress()) return error("no address yet");
  if (verb == "dial") {
    std::optional<int64_t> hz = parseMhz(arg);
    if (!hz) return error("expected a frequency in MHz");
    if (!radio.dial(*hz)) return error("outside the band edges");
    // The radio is changed first, and the broadcast is built from it afterwards; a refused
    // frequency sends nothing.
    return okAfter(sim.broadcast(radio.frequencyBroadcast()));
  }
  if (verb == "mode") {
    std::optional<uint8_t> code = modeCode(arg);
    if (!code) return error("expected a mode: LSB, USB, AM, CW, RTTY, FM, WFM, CW-R, RTTY-R, ...");
    if (!radio.hasMode(*code)) return error("not a mode of the " + std::string(radio.model().name));
    if (!radio.setMode(*code, std::nullopt)) return error("empty memory channel");
    return okAfter(sim.broadcast(radio.modeBroadcast()));
  }
  if (verb == "data") {
    std::optional<bool> on = parseSwitch(arg);
    if (!on) return error("expected on or off");
    if (!radio.setDataKey(*on)) return error("no data mode here");
    // Nothing is broadcast here, so the answer has no bytes to wait for.
    return ok();
  }
  // filter
  std::optional<uint8_t> filter;
  for (uint8_t f : {kFilterNormal, kFilterNarrow, kFilterNarrower})
    if (arg == filterName(f)) filter = f;
  if (!filter) return error("expected normal, narrow or narrower");
  if (!radio.setFilter(*filter)) return error("empty memory channel");
  return okAfter(sim.broadcast(radio.modeBroadcast()));
}

}  // namespace simradio
