#pragma once
// Turns the bytes a terminal sends into keys. Pure: no terminal, no clock. The owner calls
// timeout() when no byte followed an incomplete sequence within the Esc time, which is how a lone
// Esc is told from the start of an escape sequence. Which sequence is which key is written once,
// in the table; the grammar only finds where an unknown sequence ends, so none of it is text.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.hpp"

namespace quillon {

// Escape sequences and the keys they stand for.
using KeySequenceTable = std::vector<std::pair<std::string, Key>>;

// The xterm sequences (cursor, editing and function keys, each with its forms for every xterm
// modifier parameter), plus the common VT220/rxvt/linux-console variants.
KeySequenceTable xtermKeySequences();
// The sequences terminfo gives for the current TERM (kf1..kf10, kcuu1.., kNXT5, kPRV3, kHOM5 ...)
// followed by the xterm table as a fallback. Needs setupterm() to have run.
KeySequenceTable terminfoKeySequences();

class KeyParser {
 public:
  explicit KeyParser(KeySequenceTable table = xtermKeySequences());
  // Feeds one byte; complete keys are appended to out.
  void add(uint8_t byte, std::vector<Key>& out);
  // Resolves what is held: a lone Esc becomes the Esc character, an unknown or unfinished
  // sequence becomes an extended key of no name (never typed text).
  void timeout(std::vector<Key>& out);
  // Bytes are held waiting for the rest of a sequence.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State {
    kGround,      // between keys
    kSequence,    // held_ holds the start of an escape sequence
    kSwallowing,  // an over-long sequence was reported; its tail is dropped up to its final byte
  };
  void addToSequence(uint8_t byte, std::vector<Key>& out);
  void finish(std::vector<Key>& out, Key key);

  KeySequenceTable table_;
  State state_ = State::kGround;
  std::string held_;
};

}  // namespace quillon
