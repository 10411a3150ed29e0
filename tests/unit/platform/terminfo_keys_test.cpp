/*
 * Checks that key sequences taken from a terminfo entry lead to the right keys, both looked up in
 * the table and fed through the parser byte by byte. The entry has to be loaded first, since the
 * table is built from whichever terminal setupterm made current. A machine without the entry skips
 * the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/pure/key_parser.hpp"

// After the test headers: term.h's macros must not reach them.
#include <term.h>

namespace quillon {
namespace {

// Passing err makes setupterm report a missing entry through its result; with a null pointer it
// would print a message and exit the whole test program.
bool loadTerminal(const char* name) {
  int err = 0;
  return setupterm(const_cast<char*>(name), 1, &err) == 0;
}

// The first match wins, and Key::character(0) stands for a sequence the table lacks.
Key lookup(const KeySequenceTable& table, const std::string& seq) {
  auto it = std::find_if(table.begin(), table.end(), [&](auto& e) { return e.first == seq; });
  return it == table.end() ? Key::character(0) : it->second;
}

std::vector<Key> parseAll(KeyParser& parser, const std::string& bytes) {
  std::vector<Key> out;
  for (char c : bytes) parser.add(static_cast<uint8_t>(c), out);
  return out;
}

TEST(TerminfoKeys, ModifiedCapabilitiesOfXterm) {
  if (!loadTerminal("xterm-256color")) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  const auto table = terminfoKeySequences();
  EXPECT_EQ(lookup(table, "\x1b[6;5~"), Key::extended(KeyName::kPgDn, kModCtrl));  // kNXT5
  EXPECT_EQ(lookup(table, "\x1b[5;3~"), Key::extended(KeyName::kPgUp, kModAlt));   // kPRV3
  EXPECT_EQ(lookup(table, "\x1b[1;5H"), Key::extended(KeyName::kHome, kModCtrl));  // kHOM5
  EXPECT_EQ(lookup(table, "\x1bOP"), Key::extended(KeyName::kF1));                 // kf1
  // The xterm table follows as the fallback.
  EXPECT_EQ(table.back(), xtermKeySequences().back());
}

TEST(TerminfoKeys, LinuxConsoleFunctionKeys) {
  if (!loadTerminal("linux")) GTEST_SKIP() << "no terminfo entry for linux";
  KeyParser parser(terminfoKeySequences());
  EXPECT_EQ(parseAll(parser, "\x1b[[A\x1b[[E\x1b[17~"),
            (std::vector<Key>{Key::extended(KeyName::kF1), Key::extended(KeyName::kF5),
                              Key::extended(KeyName::kF6)}));
}

TEST(TerminfoKeys, SingleByteCapabilitiesDoNotCaptureTypedKeys) {
  // Some entries give Left as ^H; Backspace must stay Backspace.
  KeyParser parser({{"\b", Key::extended(KeyName::kLeft)}});
  EXPECT_EQ(parseAll(parser, "\b"), std::vector<Key>{Key::character(8)});
}

}  // namespace
}  // namespace quillon
