// simradio: an ICOM radio on a single-wire CI-V bus, simulated on a pseudo-terminal.
// Prints "PTY <path>" first; the controller opens that path as its serial port. Commands on
// standard input (see README.md).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "tools/simradio/simulator.hpp"

namespace {

// Printed alone on standard error after a bad command line, and ahead of kHelp on standard output
// for --help.
constexpr const char* kUsage =
    "usage: simradio [--address auto|hex | --model NAME] [--fast] [--baud N]\n"
    "                [--reply-delay MS] [--log] [--echo on|off]\n"
    "                [--mode-reply model|filter|bare] [--empty-channel short|full]\n"
    "                [--band-edges answer|refuse|silent] [--no-collisions]\n"
    "                [--collide-once-after N]\n";
constexpr const char* kHelp =
    "Plays an ICOM radio on a CI-V bus, on a pseudo-terminal: prints \"PTY <device>\" first,\n"
    "then takes commands on standard input, one a line (dial 14.2001, mode USB, state, log on,\n"
    "collide, hangup, quit, ...).\n"
    "  --address A            the radio's bus address in hex; auto (the default) adopts the\n"
    "                         first address the controller calls\n"
    "  --model NAME           the radio by name (IC-735 ... IC-1271, IC-7300, IC-705, IC-9700,\n"
    "                         IC-7610, IC-7100, IC-R8600), at its default address\n"
    "  --fast                 no pacing and no reply delay\n"
    "  --baud N               the line's pace (1200 unless given)\n"
    "  --reply-delay MS       the delay of a reply (about 50 ms unless given)\n"
    "  --log                  print HEARD <ms> <frame> for every frame heard and\n"
    "                         COLLISION <ms> <cause> <bytes> for every collision\n"
    "  --echo on|off          echo the controller's bytes (default: on for the catalog's\n"
    "                         radios, off for today's, whose USB port does not echo)\n"
    "  --mode-reply M         mode replies as the model sends them (model), always with the\n"
    "                         filter byte (filter) or with the mode byte alone (bare)\n"
    "  --empty-channel E      an empty channel's frequency as one FF byte (short) or a whole\n"
    "                         field of FF bytes (full)\n"
    "  --band-edges B         answer a band-edge read (the default), refuse it with FA, or\n"
    "                         keep silent\n"
    "  --no-collisions        a frame that meets the radio's own bytes waits behind them\n"
    "  --collide-once-after N the controller's frame after its first N collides, on purpose\n"
    "See simradio(1).\n";

// A whole decimal number within the two limits, both included, or nullopt. "12x" is refused
// because end stops at the x.
std::optional<long> number(const std::string& value, long lowest, long highest) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a leftover value would make
  // a good number look bad.
  errno = 0;
  const long n = std::strtol(value.c_str(), &end, 10);
  // The empty text needs its own test: strtol then leaves end at the terminating zero, as after a
  // good number.
  if (value.empty() || *end != '\0' || errno != 0 || n < lowest || n > highest) return std::nullopt;
  return n;
}

// Fills options from left to right, so the last of several settings of the same thing wins. An
// option that needs a value is matched only when another argument follows; without one it falls
// through to the last branch and is refused like an unknown option. On false, options may be
// partly filled, and main does not go on with them.
bool parseArgs(int argc, char** argv, simradio::Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--log") {
      options.log = true;
    } else if (arg == "--no-collisions") {
      options.collisions = false;
    } else if (arg == "--mode-reply" && i + 1 < argc) {
      std::string_view value = argv[++i];
      if (value == "model") {
        // The setting has three states: unset leaves the filter byte to the model, true always
        // sends it, false never does. So a later "model" undoes an earlier "filter" or "bare".
        options.radio.filterByte.reset();
      } else if (value == "filter" || value == "bare") {
        options.radio.filterByte = value == "filter";
      } else {
        return false;
      }
    } else if (arg == "--echo" && i + 1 < argc) {
      std::string_view value = argv[++i];
      if (value != "on" && value != "off") return false;
      options.echo = value == "on";
    } else if (arg == "--band-edges" && i + 1 < argc) {
      std::string_view value = argv[++i];
      if (value == "answer") {
        options.radio.bandEdges = simradio::BandEdges::kAnswer;
      } else if (value == "refuse") {
        options.radio.bandEdges = simradio::BandEdges::kRefuse;
      } else if (value == "silent") {
        options.radio.bandEdges = simradio::BandEdges::kSilent;
      } else {
        return false;
      }
    } else if (arg == "--model" && i + 1 < argc) {
      std::optional<simradio::Model> model = simradio::modelNamed(argv[++i]);
      if (!model) return false;
      // Only the model's address is kept, in the same field that --address sets; whichever of the
      // two options comes last decides.
      options.address = model->address;
    } else if (arg == "--baud" && i + 1 < argc) {
      std::optional<long> baud = number(argv[++i], 50, 4'000'000);
      if (!baud) return false;
      options.baud = static_cast<int>(*baud);
    } else if (arg == "--collide-once-after" && i + 1 < argc) {
      std::optional<long> frames = number(argv[++i], 0, 1'000'000'000);
      if (!frames) return false;
      options.collideOnceAfter = static_cast<uint64_t>(*frames);
    } else if (arg == "--empty-channel" && i + 1 < argc) {
      std::string_view value = argv[++i];
      if (value != "short" && value != "full") return false;
      options.radio.fullEmptyField = value == "full";
    } else if ((arg == "--address" || arg == "--reply-delay") && i + 1 < argc) {
      std::string value = argv[++i];
      char* end = nullptr;
      if (arg == "--address") {
        if (value == "auto") {
          options.address.reset();
          continue;
        }
        // Read as hex with or without 0x, so "94" is 148. Overflow needs no errno test: strtoul
        // then returns its largest value, which the upper limit DF refuses.
        unsigned long a = std::strtoul(value.c_str(), &end, 16);
        if (value.empty() || *end != '\0' || a == 0x00 || a == 0xE0 || a > 0xDF) return false;
        options.address = static_cast<uint8_t>(a);
      } else {
        std::optional<long> ms = number(value, 0, 10'000);
        if (!ms) return false;
        // Widened before multiplying: the highest delay, 10000 ms, is 10000000000 ns, more than 32
        // bits hold.
        options.replyDelayNs = static_cast<int64_t>(*ms) * 1'000'000;
      }
    } else {
      return false;
    }
  }
  // A collision on purpose needs bytes that take time on the wire.
  return !(options.fast && options.collideOnceAfter);
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version count only as the sole argument; next to others they reach parseArgs, which
  // refuses them with status 2.
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      // printf and fputs may only fill a buffer, so the flush is what shows a failed write,
      // reported as status 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--version" || arg == "-V") {
      std::printf("simradio %s\n", QUILLON_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  simradio::Options options;
  if (!parseArgs(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The constructor is inside the try as well, so a failure to set up the simulator ends with a
  // message and status 1, as one during the run does. Otherwise the status is what run returns.
  try {
    simradio::Simulator sim(options);
    return sim.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "simradio: %s\n", e.what());
    return 1;
  }
}
