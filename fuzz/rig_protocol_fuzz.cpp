// Feeds an arbitrary client byte stream through the line reader, the request parser and the
// command dispatch against a fake radio. Every request must get an answer that is whole lines,
// and no line the reader hands out may exceed the protocol's limit. The input's first byte, on a
// line of its own, must be a command only when it is one of the protocol's names: any other
// byte value is an unknown command.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "rigshare/commands.hpp"
#include "rigshare/line_reader.hpp"
#include "rigshare/protocol.hpp"
#include "unit/rigshare/fake_rig_control.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  FakeRigControl rig;
  if (size > 0) {
    const char first = static_cast<char>(data[0]);
    const std::string_view names = "fFmMvVtTsS_1qQ";
    const std::string_view notCommands = " \t\v\f+;|,\\";
    if (names.find(first) == std::string_view::npos &&
        notCommands.find(first) == std::string_view::npos) {
      const std::vector<RigRequest> one = parseRigLine(std::string_view(&first, 1));
      if (one.size() != 1 || carryOut(one[0], rig).reply != "RPRT -4\n") std::abort();
    }
  }
  RigLineReader reader;
  // The stream arrives in pieces: split it where the input has a 0xFF byte, as reads would.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= all.size()) {
    const size_t cut = std::min(all.find('\xff', start), all.size());
    reader.add(all.substr(start, cut - start));
    start = cut + 1;
    while (reader.hasLine()) {
      const RigLine line = reader.take();
      if (line.text.size() > kRigLineMax) std::abort();
      if (line.tooLong) continue;
      for (const RigRequest& r : parseRigLine(line.text)) {
        const RigOutcome o = carryOut(r, rig);
        if (o.reply.empty() || o.reply.back() != '\n') std::abort();
      }
    }
  }
  return 0;
}
