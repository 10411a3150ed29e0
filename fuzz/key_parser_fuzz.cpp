// Feeds arbitrary terminal input to the key parser. Byte 0xFF in the input stands for "the Esc
// time passed", so timeouts are explored in every state as well.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/pure/key_parser.hpp"

namespace {

// The most bytes the parser keeps for one sequence before it gives up on it.
constexpr size_t kMaxHeld = 32;

bool validKey(const quillon::Key& key) {
  return key.isChar() || static_cast<int>(key.name) <= static_cast<int>(quillon::KeyName::kDelete);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the table, so the path with table prefixes is fuzzed as well as the
  // plain grammar, and the charset: UTF-8, or one of one byte a character with gaps.
  const bool withTable = size > 0 && (data[0] & 1);
  quillon::TypedCharset charset;
  if (size > 0 && (data[0] & 2)) {
    charset.utf8 = false;
    for (size_t i = 0; i < charset.high.size(); ++i) {
      charset.high[i] = i % 3 == 0 ? 0 : static_cast<uint8_t>(0x80 + i);
    }
  }
  quillon::KeyParser parser(withTable ? quillon::xtermKeySequences() : quillon::KeySequenceTable{},
                            charset);
  std::vector<quillon::Key> out;
  size_t heldRun = 0;       // bytes taken while pending since the last key came out
  bool swallowing = false;  // dropping the tail of an over-long sequence, holding nothing
  auto resolvesToNothing = [](const quillon::KeyParser& p) {
    quillon::KeyParser probe = p;
    std::vector<quillon::Key> resolved;
    probe.timeout(resolved);
    return resolved.empty();
  };
  for (size_t i = 0; i < size; ++i) {
    const size_t before = out.size();
    if (data[i] == 0xFF) {
      parser.timeout(out);
      if (parser.pending()) std::abort();  // a timeout resolves everything held
    } else {
      parser.add(data[i], out);
    }
    for (size_t k = before; k < out.size(); ++k) {
      if (!validKey(out[k])) std::abort();
    }
    if (!parser.pending()) {
      heldRun = 0;
      swallowing = false;
    } else if (out.size() != before) {
      // A key came out and bytes are still held: either a new sequence began or the tail of an
      // over-long one is being dropped.
      swallowing = resolvesToNothing(parser);
      heldRun = swallowing ? 0 : 1;
    } else if (swallowing) {
      if (!resolvesToNothing(parser)) {
        swallowing = false;
        heldRun = 1;  // the control byte that ended the swallowing began a sequence
      }
    } else if (++heldRun > kMaxHeld) {
      std::abort();  // more bytes held than any sequence may have
    }
  }
  out.clear();
  parser.timeout(out);
  if (parser.pending() || out.size() > 2) std::abort();
  return 0;
}
