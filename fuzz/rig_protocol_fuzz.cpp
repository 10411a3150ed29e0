// Feeds an arbitrary client byte stream through the line reader, the request parser and the
// command dispatch against a fake radio. Every request must get an answer that is whole lines,
// and no line the reader hands out may exceed the protocol's limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rigshare/commands.hpp"
#include "rigshare/line_reader.hpp"
#include "rigshare/protocol.hpp"
#include "unit/rigshare/fake_rig_control.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  FakeRigControl rig;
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
