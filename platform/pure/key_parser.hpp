#pragma once
// Turns the bytes a terminal sends into keys. Pure: no terminal, no clock. The owner calls
// timeout() when no byte followed an incomplete sequence within the Esc time, which is how a lone
// Esc is told from the start of an escape sequence; a byte after Esc that can begin no sequence
// makes Esc a key of its own at once, followed by that byte's key. Which sequence is which key is
// written once, in the table; the grammar only finds where an unknown sequence ends, so none of
// it is text.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/pure/keys.hpp"

namespace quillon {

// Escape sequences and the keys they stand for.
using KeySequenceTable = std::vector<std::pair<std::string, Key>>;

// The xterm sequences (cursor, editing and function keys, each with its forms for every xterm
// modifier parameter), plus the common VT220/rxvt/linux-console variants.
KeySequenceTable xtermKeySequences();
// The sequences terminfo gives for the current TERM (kf1..kf10, kcuu1.., kNXT5, kPRV3, kHOM5 ...)
// followed by the xterm table as a fallback. Needs setupterm() to have run.
KeySequenceTable terminfoKeySequences();

// How the terminal writes typed characters beyond ASCII: UTF-8, or one byte a character (a
// locale's own charset), where each byte 80h to FFh stands for the PC byte in high (0 where the
// PC character set lacks that character).
struct TypedCharset {
  bool utf8 = true;
  std::array<uint8_t, 128> high{};
};

// Typed characters come out as bytes of the PC character set, the set the screen and the files
// hold; a character that set lacks comes out as an untypable key.
class KeyParser {
 public:
  explicit KeyParser(KeySequenceTable table = xtermKeySequences(), TypedCharset charset = {});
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
    kCharacter,   // inside a UTF-8 character: continuation bytes still to come
  };
  void addToSequence(uint8_t byte, std::vector<Key>& out);
  void addToCharacter(uint8_t byte, std::vector<Key>& out);
  // A byte from 80h up outside any sequence.
  void startCharacter(uint8_t byte, std::vector<Key>& out);
  // Ends the sequence held as this key; afterEsc: an Esc came before the key's own sequence.
  void finish(std::vector<Key>& out, Key key, bool afterEsc = false);

  KeySequenceTable table_;
  TypedCharset charset_;
  State state_ = State::kGround;
  std::string held_;
  // The UTF-8 character being read: its bits so far, the bytes still missing and its smallest
  // allowed value (longer forms of shorter characters are no characters).
  char32_t codePoint_ = 0;
  int missing_ = 0;
  char32_t smallest_ = 0;
};

}  // namespace quillon
