#include "platform/pure/key_parser.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quillon {

void PrintTo(const Key& k, std::ostream* os) {
  if (k.kind == Key::Kind::kUntypable) {
    *os << "untypable";
  } else if (k.isChar()) {
    *os << "char(" << int(k.ch) << ")";
  } else {
    *os << "extended(" << int(k.name) << ", mods " << int(k.mods) << ")";
  }
}

namespace {

std::vector<Key> feed(KeyParser& parser, const std::string& bytes) {
  std::vector<Key> out;
  for (char c : bytes) parser.add(static_cast<uint8_t>(c), out);
  return out;
}

std::vector<Key> parse(const std::string& bytes) {
  KeyParser parser;
  auto out = feed(parser, bytes);
  parser.timeout(out);
  return out;
}

struct SequenceCase {
  const char* bytes;
  Key key;
  int binding;
};

const Key kUnnamed = Key::extended(KeyName::kNone);

const SequenceCase kSequences[] = {
    // Function keys.
    {"\x1bOP", Key::extended(KeyName::kF1), 1},
    {"\x1bOQ", Key::extended(KeyName::kF2), 2},
    {"\x1bOR", Key::extended(KeyName::kF3), 3},
    {"\x1bOS", Key::extended(KeyName::kF4), 4},
    {"\x1b[15~", Key::extended(KeyName::kF5), 5},
    {"\x1b[17~", Key::extended(KeyName::kF6), 6},
    {"\x1b[18~", Key::extended(KeyName::kF7), 7},
    {"\x1b[19~", Key::extended(KeyName::kF8), 8},
    {"\x1b[20~", Key::extended(KeyName::kF9), 9},
    {"\x1b[21~", Key::extended(KeyName::kF10), 10},
    {"\x1b[23~", Key::extended(KeyName::kF11), 0},
    {"\x1b[24~", Key::extended(KeyName::kF12), 0},
    {"\x1b[11~", Key::extended(KeyName::kF1), 1},
    {"\x1b[1;2P", Key::extended(KeyName::kF1, kModShift), 1},
    {"\x1b[1;5S", Key::extended(KeyName::kF4, kModCtrl), 4},
    {"\x1b[20;3~", Key::extended(KeyName::kF9, kModAlt), 9},
    {"\x1bO5P", Key::extended(KeyName::kF1, kModCtrl), 1},
    {"\x1b[[A", Key::extended(KeyName::kF1), 1},
    {"\x1b[[E", Key::extended(KeyName::kF5), 5},
    // Cursor keys, bound whatever the modifiers.
    {"\x1b[A", Key::extended(KeyName::kUp), 11},
    {"\x1b[D", Key::extended(KeyName::kLeft), 12},
    {"\x1b[C", Key::extended(KeyName::kRight), 13},
    {"\x1b[B", Key::extended(KeyName::kDown), 14},
    {"\x1bOA", Key::extended(KeyName::kUp), 11},
    {"\x1bOB", Key::extended(KeyName::kDown), 14},
    {"\x1b[1;5A", Key::extended(KeyName::kUp, kModCtrl), 11},
    {"\x1b[a", Key::extended(KeyName::kUp, kModShift), 11},
    {"\x1bOd", Key::extended(KeyName::kLeft, kModCtrl), 12},
    // The modified PgUp, PgDn and Home of bindings 15 to 21.
    {"\x1b[6;5~", Key::extended(KeyName::kPgDn, kModCtrl), 15},
    {"\x1b[5;5~", Key::extended(KeyName::kPgUp, kModCtrl), 16},
    {"\x1b[1;5H", Key::extended(KeyName::kHome, kModCtrl), 17},
    {"\x1b[6;3~", Key::extended(KeyName::kPgDn, kModAlt), 18},
    {"\x1b[5;3~", Key::extended(KeyName::kPgUp, kModAlt), 19},
    {"\x1b[6;2~", Key::extended(KeyName::kPgDn, kModShift), 20},
    {"\x1b[5;2~", Key::extended(KeyName::kPgUp, kModShift), 21},
    {"\x1b[5^", Key::extended(KeyName::kPgUp, kModCtrl), 16},
    {"\x1b[6^", Key::extended(KeyName::kPgDn, kModCtrl), 15},
    {"\x1b[7^", Key::extended(KeyName::kHome, kModCtrl), 17},
    {"\x1b[6$", Key::extended(KeyName::kPgDn, kModShift), 20},
    {"\x1b[5$", Key::extended(KeyName::kPgUp, kModShift), 21},
    {"\x1b\x1b[5~", Key::extended(KeyName::kPgUp, kModAlt), 19},
    {"\x1b\x1b[6~", Key::extended(KeyName::kPgDn, kModAlt), 18},
    // Other modifier combinations are not bindings 15 to 21 (a lock key or a second modifier).
    {"\x1b[6;7~", Key::extended(KeyName::kPgDn, kModCtrl | kModAlt), 0},
    {"\x1b[5;6~", Key::extended(KeyName::kPgUp, kModCtrl | kModShift), 0},
    {"\x1b[5;9~", kUnnamed, 0},
    {"\x1b[6;69~", kUnnamed, 0},
    {"\x1b[5@", Key::extended(KeyName::kPgUp, kModCtrl | kModShift), 0},
    {"\x1b[6~", Key::extended(KeyName::kPgDn), 0},
    {"\x1b[5~", Key::extended(KeyName::kPgUp), 0},
    {"\x1b[1;2H", Key::extended(KeyName::kHome, kModShift), 0},
    // Home, End, Insert, Delete.
    {"\x1b[H", Key::extended(KeyName::kHome), 0},
    {"\x1b[1~", Key::extended(KeyName::kHome), 0},
    {"\x1b[7~", Key::extended(KeyName::kHome), 0},
    {"\x1bOH", Key::extended(KeyName::kHome), 0},
    {"\x1b[F", Key::extended(KeyName::kEnd), 0},
    {"\x1b[4~", Key::extended(KeyName::kEnd), 0},
    {"\x1b[8~", Key::extended(KeyName::kEnd), 0},
    {"\x1b[2~", Key::extended(KeyName::kInsert), 0},
    {"\x1b[3~", Key::extended(KeyName::kDelete), 0},
    // Unknown and malformed sequences: keys of no name.
    {"\x1b[99~", kUnnamed, 0},
    {"\x1b[2A", kUnnamed, 0},
    {"\x1b[<0;10;5M", kUnnamed, 0},
    {"\x1b[?1;2c", kUnnamed, 0},
    {"\x1b[E", kUnnamed, 0},
    {"\x1b[Z", Key::extended(KeyName::kNone, kModShift), 0},
    // Keypad keys in application mode are the characters on them.
    {"\x1bOp", Key::character('0'), 0},
    {"\x1bOM", Key::character(13), 0},
};

TEST(KeyParser, SequencesGiveTheirKeysAndBindings) {
  for (const auto& c : kSequences) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyParser parser;
    auto out = feed(parser, c.bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.key);
    EXPECT_EQ(bindingOf(out[0]), c.binding);
    EXPECT_FALSE(parser.pending());
  }
}

TEST(KeyParser, EveryTableEntryIsOneWholeSequence) {
  // Unknown sequences are cut where the grammar says they end; a table entry the grammar would
  // cut short, or run past, could never be read.
  for (const auto& [seq, key] : xtermKeySequences()) {
    SCOPED_TRACE(testing::PrintToString(seq));
    KeyParser grammarOnly(KeySequenceTable{});
    auto out = feed(grammarOnly, seq);
    EXPECT_EQ(out, std::vector<Key>{kUnnamed});
    EXPECT_FALSE(grammarOnly.pending());
  }
}

TEST(KeyParser, ModifiedFormsCoverEveryModifierParameter) {
  for (int param = 2; param <= 8; ++param) {
    const auto mods = static_cast<uint8_t>(param - 1);
    const std::string m = std::to_string(param);
    SCOPED_TRACE(param);
    EXPECT_EQ(parse("\x1b[1;" + m + "B"), std::vector<Key>{Key::extended(KeyName::kDown, mods)});
    EXPECT_EQ(parse("\x1b[6;" + m + "~"), std::vector<Key>{Key::extended(KeyName::kPgDn, mods)});
    EXPECT_EQ(parse("\x1b[24;" + m + "~"), std::vector<Key>{Key::extended(KeyName::kF12, mods)});
    EXPECT_EQ(parse("\x1bO" + m + "S"), std::vector<Key>{Key::extended(KeyName::kF4, mods)});
  }
}

TEST(KeyParser, OrdinaryBytesAreCharacters) {
  EXPECT_EQ(parse("a\r\t"),
            (std::vector<Key>{Key::character('a'), Key::character(13), Key::character(9)}));
  EXPECT_EQ(parse("\x7f"), std::vector<Key>{Key::character(8)});
  EXPECT_EQ(parse("\x08"), std::vector<Key>{Key::character(8)});
}

const Key kUntypable = Key::untypable();

struct TypedCase {
  const char* bytes;  // as a UTF-8 terminal sends them
  std::vector<Key> keys;
};

const TypedCase kTypedUtf8[] = {
    // Letters of the PC character set become its bytes.
    {"J\xc3\xb6rg",
     {Key::character('J'), Key::character(0x94), Key::character('r'), Key::character('g')}},
    {"\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f",
     {Key::character(0x8E), Key::character(0x99), Key::character(0x9A), Key::character(0xE1)}},
    {"\xc3\xab\xc3\xa9\xc3\xb1",
     {Key::character(0x89), Key::character(0x82), Key::character(0xA4)}},
    {"\xc2\xb0\xc2\xbd", {Key::character(0xF8), Key::character(0xAB)}},  // degree, one half
    {"\xe2\x96\x88", {Key::character(0xDB)}},                            // full block
    // Characters the PC set lacks, and the control-range pictures (an arrow must not be Esc).
    {"\xc5\x81", {kUntypable}},          // L with stroke
    {"\xe2\x82\xac", {kUntypable}},      // euro sign
    {"\xf0\x9f\x93\xbb", {kUntypable}},  // radio
    {"\xe2\x86\x90", {kUntypable}},      // left arrow, PC byte 1Bh
    {"\xe2\x99\xa5", {kUntypable}},      // heart, PC byte 03h
    {"\xc2\x9b", {kUntypable}},          // C1 control CSI
    // Bytes that are no UTF-8: each broken character is one refusal, what follows stands.
    {"\xb6", {kUntypable}},                  // continuation byte alone
    {"\xc0\xaf", {kUntypable, kUntypable}},  // over-long slash: C0h is no lead byte
    {"\xe0\x80\xaf", {kUntypable}},          // over-long slash in three bytes
    {"\xed\xa0\x80", {kUntypable}},          // a surrogate
    {"\xf4\x90\x80\x80", {kUntypable}},      // beyond U+10FFFF
    {"\xff", {kUntypable}},
    {"\xc3"
     "a",
     {kUntypable, Key::character('a')}},
    {"\xe2\x96\r", {kUntypable, Key::character(13)}},
    {"\xc3\x1b[A", {kUntypable, Key::extended(KeyName::kUp)}},
    {"\xc3", {kUntypable}},  // unfinished at the Esc time
    // Esc before a letter beyond ASCII is Esc, then the letter.
    {"\x1b\xc3\xb6x", {Key::character(27), Key::character(0x94), Key::character('x')}},
    {"\x1b\xe2\x82\xac", {Key::character(27), kUntypable}},
};

TEST(KeyParser, Utf8CharactersBecomePcBytes) {
  for (const auto& c : kTypedUtf8) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(parse(c.bytes), c.keys);
  }
}

TEST(KeyParser, ACharacterSplitAcrossReadsWaitsForItsLastByte) {
  KeyParser parser;
  std::vector<Key> out;
  parser.add(0xE2, out);
  parser.add(0x96, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(parser.pending());
  parser.add(0x88, out);
  EXPECT_EQ(out, std::vector<Key>{Key::character(0xDB)});
  EXPECT_FALSE(parser.pending());
}

TEST(KeyParser, OneByteCharsetsMapEachByte) {
  // As a Latin-1 locale would give it: E9h is e acute, A4h (currency sign) has no PC byte.
  TypedCharset latin1{.utf8 = false, .high = {}};
  latin1.high[0xE9 - 0x80] = 0x82;
  latin1.high[0xF6 - 0x80] = 0x94;
  KeyParser parser(xtermKeySequences(), latin1);
  auto out = feed(parser, "Jos\xe9 J\xf6rg \xa4\x1b[B");
  EXPECT_EQ(out,
            (std::vector<Key>{Key::character('J'), Key::character('o'), Key::character('s'),
                              Key::character(0x82), Key::character(' '), Key::character('J'),
                              Key::character(0x94), Key::character('r'), Key::character('g'),
                              Key::character(' '), kUntypable, Key::extended(KeyName::kDown)}));
}

TEST(KeyParser, LoneEscWaitsForTheTimeout) {
  KeyParser parser;
  auto out = feed(parser, "\x1b");
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(parser.pending());
  parser.timeout(out);
  EXPECT_EQ(out, std::vector<Key>{Key::character(27)});
  EXPECT_FALSE(parser.pending());
  parser.timeout(out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(KeyParser, EscThenKeyAfterTheTimeoutAreTwoKeys) {
  KeyParser parser;
  auto out = feed(parser, "\x1b");
  parser.timeout(out);
  for (char c : std::string("\x1b[A")) parser.add(static_cast<uint8_t>(c), out);
  EXPECT_EQ(out, (std::vector<Key>{Key::character(27), Key::extended(KeyName::kUp)}));
}

TEST(KeyParser, EscEscIsTwoEscs) {
  EXPECT_EQ(parse("\x1b\x1b"), (std::vector<Key>{Key::character(27), Key::character(27)}));
  // A held Esc key repeats; every press stays an Esc.
  EXPECT_EQ(parse("\x1b\x1b\x1b"), std::vector<Key>(3, Key::character(27)));
}

const Key kEscKey = Key::character(27);

struct EscThenCase {
  const char* bytes;  // Esc, then a key typed before the Esc time ran out
  std::vector<Key> keys;
};

const EscThenCase kEscThen[] = {
    // Bytes that begin no sequence: Esc, then the key itself.
    {"\x1b"
     "b",
     {kEscKey, Key::character('b')}},
    {"\x1b"
     "3",
     {kEscKey, Key::character('3')}},
    {"\x1b\r", {kEscKey, Key::character(13)}},
    {"\x1b\x7f", {kEscKey, Key::character(8)}},
    {"\x1b ", {kEscKey, Key::character(' ')}},
    {"\x1b\x1bq", {kEscKey, kEscKey, Key::character('q')}},
    // Esc, then a key with a sequence: Esc, then that key.
    {"\x1b\x1b[A", {kEscKey, Key::extended(KeyName::kUp)}},
    {"\x1b\x1bOP", {kEscKey, Key::extended(KeyName::kF1)}},
    {"\x1b\x1b[5;5~", {kEscKey, Key::extended(KeyName::kPgUp, kModCtrl)}},
    {"\x1b\x1bOp", {kEscKey, Key::character('0')}},
    {"\x1b\x1b[99~", {kEscKey, kUnnamed}},
    // Only where Esc makes a bound key of another binding is it Alt: Alt+PgUp and Alt+PgDn as
    // rxvt sends them.
    {"\x1b\x1b[5~", {Key::extended(KeyName::kPgUp, kModAlt)}},
    {"\x1b\x1b[6~", {Key::extended(KeyName::kPgDn, kModAlt)}},
};

TEST(KeyParser, EscThenAKeyIsBothUnlessTheyMakeABoundAltKey) {
  for (const auto& c : kEscThen) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(parse(c.bytes), c.keys);
    // Both are taken at once: nothing waits for the Esc time.
    KeyParser parser;
    EXPECT_EQ(feed(parser, c.bytes), c.keys);
    EXPECT_FALSE(parser.pending());
  }
  // Esc, then a key whose sequence is never finished.
  EXPECT_EQ(parse("\x1b\x1b[1"), (std::vector<Key>{kEscKey, kUnnamed}));
}

TEST(KeyParser, UnfinishedSequenceAtTheTimeoutIsUnnamed) {
  for (const char* bytes : {"\x1b[", "\x1bO", "\x1b[6;", "\x1b[1;5", "\x1b[["}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    auto out = parse(bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].isChar());
    EXPECT_EQ(out[0].name, KeyName::kNone);
  }
}

TEST(KeyParser, SequencesSplitAcrossReadsStillParse) {
  // Bytes arrive one read at a time; nothing is emitted until the sequence completes.
  KeyParser parser;
  std::vector<Key> out;
  const std::string seq = "\x1b[6;5~";
  for (size_t i = 0; i + 1 < seq.size(); ++i) {
    parser.add(static_cast<uint8_t>(seq[i]), out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(parser.pending());
  }
  parser.add(static_cast<uint8_t>(seq.back()), out);
  EXPECT_EQ(out, std::vector<Key>{Key::extended(KeyName::kPgDn, kModCtrl)});
}

TEST(KeyParser, BackToBackSequencesAndText) {
  EXPECT_EQ(parse("a\x1b[A\x1bOPb\x1b[5;5~"),
            (std::vector<Key>{Key::character('a'), Key::extended(KeyName::kUp),
                              Key::extended(KeyName::kF1), Key::character('b'),
                              Key::extended(KeyName::kPgUp, kModCtrl)}));
}

TEST(KeyParser, ControlByteBreaksASequenceAndStandsAlone) {
  EXPECT_EQ(parse("\x1b[1;\r"), (std::vector<Key>{kUnnamed, Key::character(13)}));
  EXPECT_EQ(parse("\x1b[1\x1b[B"), (std::vector<Key>{kUnnamed, Key::extended(KeyName::kDown)}));
}

TEST(KeyParser, OverlongSequenceIsDroppedWholeAndBounded) {
  KeyParser parser;
  std::vector<Key> out;
  std::string seq = "\x1b[" + std::string(200, '1') + "~";
  for (char c : seq) parser.add(static_cast<uint8_t>(c), out);
  EXPECT_EQ(out, std::vector<Key>{kUnnamed});
  EXPECT_FALSE(parser.pending());
  for (char c : std::string("x")) parser.add(static_cast<uint8_t>(c), out);
  EXPECT_EQ(out.back(), Key::character('x'));
}

TEST(KeyParser, TableEntriesComeFirst) {
  KeySequenceTable table{{"\x1b[11~", Key::extended(KeyName::kF11)},
                         {"\x1bOx", Key::extended(KeyName::kF12)},
                         {"plain", Key::extended(KeyName::kF12)}};
  KeyParser parser(table);
  EXPECT_EQ(feed(parser, "\x1b[11~"), std::vector<Key>{Key::extended(KeyName::kF11)});
  EXPECT_EQ(feed(parser, "\x1bOx"), std::vector<Key>{Key::extended(KeyName::kF12)});
  // An entry that is not an escape sequence must not capture typed letters.
  EXPECT_EQ(feed(parser, "p").size(), 1u);
}

TEST(KeyParser, GarbageAfterCsiNeverBecomesTypedText) {
  // Whatever follows Esc [ up to a final byte is one key of no name or a real key, never letters
  // reaching a typed line.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> body(0x20, 0x7E), len(0, 12);
  for (int round = 0; round < 2000; ++round) {
    std::string seq = "\x1b[";
    const int n = len(rng);
    for (int i = 0; i < n; ++i) {
      char c;
      do c = static_cast<char>(body(rng));
      while ((c >= 0x40 && c <= 0x7E) || c == '$');
      seq += c;
    }
    seq += static_cast<char>(0x40 + body(rng) % 0x3F);
    SCOPED_TRACE(testing::PrintToString(seq));
    KeyParser parser;
    auto out = feed(parser, seq);
    parser.timeout(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].isChar());
  }
}

}  // namespace
}  // namespace quillon
