// Text that came from files the operator edits, or from the radio bus, reaches the terminal as
// glyphs of the PC character set, never as commands: an escape sequence in a description must
// not clear the screen, set the window title or reset the terminal, and a C1 byte must not start
// a control sequence on a terminal that honours them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"

namespace e2e {
namespace {

using book::configLines;
using book::currentHeader;
using book::startWithConfig;

// Erase the screen, set the window title, a CSI in its 8-bit form, a lone UTF-8 lead byte.
constexpr std::string_view kHostile = "\x1b[2J\x1b]0;x\x07\x9b\xc3(";
// What the PC character set shows for those bytes: arrow, bullet, cent sign, box piece.
constexpr std::u32string_view kHostileGlyphs = U"\u2190[2J\u2190]0;x\u2022\u00a2\u251c(";

// Whatever was shown, the program's own output holds nothing that changes the terminal beyond
// its screen: no operating-system command (title, colours, clipboard), no full reset, and only
// well-formed UTF-8 with no C1 control code points, which some terminals act on.
void expectOnlySafeOutput(const Harness& h) {
  const std::string& out = h.screen().bytesFed();
  EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "an operating-system command was written";
  EXPECT_EQ(out.find("\x1b"
                     "c"),
            std::string::npos)
      << "a terminal reset was written";
  EXPECT_EQ(out.find("\x1bP"), std::string::npos) << "a device control string was written";
  EXPECT_EQ(h.screen().titleSets(), 0);
  size_t bad = 0, c1 = 0;
  for (size_t i = 0; i < out.size();) {
    const auto lead = static_cast<unsigned char>(out[i]);
    const size_t n = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
    bool ok = n > 0 && i + n <= out.size();
    char32_t cp = n > 1 ? lead & (0x7F >> n) : lead;
    for (size_t k = 1; ok && k < n; ++k) {
      const auto cont = static_cast<unsigned char>(out[i + k]);
      ok = (cont & 0xC0) == 0x80;
      cp = (cp << 6) | (cont & 0x3F);
    }
    if (!ok) {
      ++bad;
      ++i;
      continue;
    }
    if (cp >= 0x80 && cp <= 0x9F) ++c1;
    i += n;
  }
  EXPECT_EQ(bad, 0u) << "bytes that are no UTF-8";
  EXPECT_EQ(c1, 0u) << "C1 control characters";
}

TEST(Sanitising, ABookDescriptionWithEscapeSequencesShowsAsGlyphs) {
  Harness h;
  const std::string entry = "1,14.19999980926514,\"USB\",\"" + std::string(kHostile) + "\",4";
  ASSERT_TRUE(startWithConfig(h, currentHeader(5, 1, 2, 0) + configLines({entry})))
      << h.screenText();

  h.type("6");
  ASSERT_TRUE(h.waitForText(24, 1, "Enter Menu Selection, or C, D, L: ")) << h.screenText();
  // The list shows the first characters of the description.
  EXPECT_EQ(h.screen().codePointsAt(3, 1, 18),
            U" 1) 14.200U " + std::u32string(kHostileGlyphs.substr(0, 6)))
      << h.screenText();

  h.type("1\r");
  // The recall shows it whole on row 2.
  ASSERT_TRUE(h.waitForText(2, 1, " 1  " + utf8(kHostileGlyphs))) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 16), "IC-735          ") << "the screen was cleared";
  // The program rings the bell for its own reasons; this one would follow the x.
  EXPECT_EQ(h.screen().bytesFed().find("x\x07"), std::string::npos) << "the bell was written";
  EXPECT_TRUE(h.screen().altScreen());
  expectOnlySafeOutput(h);
}

TEST(Sanitising, StationLogFieldsWithControlBytesShowAsGlyphs) {
  Harness h;
  // Call, mode, QTH and name each carry something a terminal would act on.
  h.writeFile("STATION.LOG",
              "\"12-21-2026\",14.235,\"\x9b"
              "2J\",\"14:03:22\",\"\x1b[2J\x1b]0;\",\"59\","
              "\"57\",\"\x1b[31m\x9b"
              "1m\x1b"
              "c\",\"\x1b]0;x\x07\x9b\xc3"
              "Bob\"\r\n");
  h.startSim({"--address", "auto", "--fast"});
  h.startQuillon();  // a first run: no clock prompts
  ASSERT_TRUE(h.waitForText(15, 29, "INPUT MENU NO. or F-Key or:")) << h.screenText();
  h.type("l");
  ASSERT_TRUE(h.waitForText(12, 25, "Input Menu Choice: ")) << h.screenText();
  h.type("4");
  ASSERT_TRUE(h.waitForText(12, 44, "4")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 1, "Last screen, press ENTER to return to menu."))
      << h.screenText();

  const std::string row = h.text(6, 1, 80);
  EXPECT_NE(row.find(utf8(U"\u2190[2J\u2190]0;")), std::string::npos) << row;  // call
  EXPECT_NE(row.find(utf8(U"\u00a22J")), std::string::npos) << row;            // mode
  EXPECT_NE(row.find(utf8(U"\u2190]0;x\u2022\u00a2\u251cBob")), std::string::npos) << row;
  EXPECT_NE(row.find(utf8(U"\u2190[31m\u00a21m\u2190c")), std::string::npos) << row;  // QTH
  EXPECT_EQ(h.text(4, 1, 4), "Call") << "the screen was cleared";
  EXPECT_EQ(h.screen().bytesFed().find("x\x07"), std::string::npos) << "the bell was written";
  expectOnlySafeOutput(h);
}

// Bytes from the bus are never echoed to the screen: noise and frames of this radio that carry
// escape, CSI, BEL and C1 bytes as data change nothing but the decoded fields.
TEST(Sanitising, RadioBytesNeverReachTheTerminal) {
  Harness h;
  h.startSim({"--address", "auto", "--fast", "--log"});
  h.startQuillon();
  ASSERT_TRUE(h.waitForText(15, 29, "INPUT MENU NO. or F-Key or:")) << h.screenText();
  h.type("b");
  ASSERT_TRUE(h.waitForHeard("FEFE04E002FD")) << h.screenText();
  ASSERT_TRUE(h.waitForText(1, 55, "mHZ to")) << h.screenText();
  const std::string menu = h.text(3, 1, 80);

  for (const char* bytes : {
           "1B 5B 32 4A 1B 5D 30 3B 78 07 9B 32 4A FD",        // noise ended by an end byte
           "FE FE E0 04 03 1B 9B 07 5D FD",                    // a frequency of no digits
           "FE FE E0 04 04 1B FD", "FE FE E0 04 04 9B 07 FD",  // modes outside the table
           "FE FE E0 04 0C 1B 5B 9B FD",                       // an offset of no digits
           "FE FE E0 04 02 1B 5B 32 4A 2D 9B 07 1B 5D 30 FD",  // band edges of no digits
           "1B 63 1B 5D 32 3B 74 07",                          // a reset, no end byte
       }) {
    SCOPED_TRACE(bytes);
    ASSERT_EQ(h.sim(std::string("raw ") + bytes), "ok");
  }
  // Edges read again (the garbled ones were taken as numbers) and the radio's own frequency, to
  // know that the bytes before them have all been handled.
  h.type("b");
  ASSERT_TRUE(h.waitForHeard("FEFE04E002FD")) << h.screenText();
  ASSERT_EQ(h.sim("dial 7.05"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "    7.05000 mHZ  ")) << h.screenText();
  EXPECT_EQ(h.text(1, 59, 20), std::string(20, ' ')) << "the garbled edges are still shown";
  EXPECT_EQ(h.text(3, 1, 80), menu) << h.screenText();
  EXPECT_TRUE(h.waitForText(15, 29, "INPUT MENU NO. or F-Key or:")) << h.screenText();
  EXPECT_TRUE(h.screen().altScreen());
  expectOnlySafeOutput(h);
}

}  // namespace
}  // namespace e2e
