// Text beyond ASCII as the operator types and reads it: what a UTF-8 terminal sends is shown as
// typed, stored as bytes of the PC character set, and lines up in the log on screen and on paper.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace e2e {
namespace {

constexpr const char* kFullBlockText = "\xE2\x96\x88";
constexpr const char* kMainPrompt = "INPUT MENU NO. or F-Key or:";
constexpr const char* kLogChoicePrompt = "Input Menu Choice: ";

// The answers as typed (UTF-8) and as the log must hold them (PC bytes).
constexpr const char* kCallTyped = "OH2\u00c4\u00d6";
constexpr const char* kCallStored = "OH2\x8E\x99";
constexpr const char* kQthTyped = "Z\u00fcrich";
constexpr const char* kQthStored = "Z\x81rich";
constexpr const char* kNameTyped = "J\u00f6rg M\u00fcller, Zo\u00eb";
constexpr const char* kNameStored = "J\x94rg M\x81ller, Zo\x89";

class TypedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.startSim({"--address", "auto", "--fast", "--log"});
    h.startQuillon(options);
    ASSERT_TRUE(h.waitForText(15, 29, kMainPrompt)) << h.screenText();
    h.type("b");
    ASSERT_TRUE(h.waitForHeard("FEFE04E002FD")) << h.screenText();
    ASSERT_EQ(h.sim("dial 14.2001"), "ok");
    ASSERT_EQ(h.sim("mode USB"), "ok");
    h.type("l");
    ASSERT_TRUE(h.waitForText(12, 25, kLogChoicePrompt)) << h.screenText();
  }

  void choose(const std::string& choice) {
    ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
    h.type(choice);
    ASSERT_TRUE(h.waitForText(12, 44, choice)) << h.screenText();
    h.type(keys::kEnter);
  }

  // Logs one contact, checking each answer's echo as typed.
  void logContact() {
    ASSERT_NO_FATAL_FAILURE(choose("3"));
    const std::vector<std::pair<std::string, std::string>> prompts = {
        {"Call worked? ", kCallTyped},
        {" RST - Sent? ", "59"},
        {" RST - Recv'd? ", "57"},
        {" QTH? ", kQthTyped},
        {"Name/Comments? ", "\"" + std::string(kNameTyped) + "\""}};
    for (const auto& [prompt, answer] : prompts) {
      ASSERT_TRUE(h.waitForText(23, 1, prompt)) << h.screenText();
      h.type(answer);
      ASSERT_TRUE(h.waitForText(23, 1, prompt + answer + " ")) << h.screenText();
      h.type(keys::kEnter);
    }
    ASSERT_TRUE(h.waitForText(12, 44, kFullBlockText)) << h.screenText();
  }

  QuillonOptions options = [] {
    QuillonOptions o;
    o.printer = "cat > printed.out";
    return o;
  }();
  Harness h;
};

TEST_F(TypedTextTest, AnswersShowAsTypedAndAreStoredAsPcBytes) {
  ASSERT_NO_FATAL_FAILURE(logContact());
  const std::optional<std::string> log = h.readFile("STATION.LOG");
  ASSERT_TRUE(log);
  const std::string expectedTail = ",14.2001,\"USB\",\"" + log->substr(28, 8) + "\",\"" +
                                   kCallStored + "\",\"59\",\"57\",\"" + kQthStored + "\",\"" +
                                   kNameStored + "\"\r\n";
  EXPECT_EQ(log->substr(12), expectedTail) << *log;
}

TEST_F(TypedTextTest, ACharacterThePcSetLacksIsRefusedWithABeep) {
  ASSERT_NO_FATAL_FAILURE(choose("3"));
  ASSERT_TRUE(h.waitForText(23, 1, "Call worked? ")) << h.screenText();
  h.type("DL1");
  ASSERT_TRUE(h.waitForText(23, 1, "Call worked? DL1 ")) << h.screenText();
  const int beeps = h.screen().beeps();
  // A euro sign and a left arrow: the arrow's PC glyph is the byte of Esc, which would erase
  // the answer if it were taken.
  h.type("\u20ac\u2190X");
  ASSERT_TRUE(h.waitForText(23, 1, "Call worked? DL1X ")) << h.screenText();
  EXPECT_EQ(h.screen().beeps(), beeps + 2);
  for (int i = 0; i < 5; ++i) {
    h.type(keys::kEnter);
  }
  ASSERT_TRUE(h.waitUntil([&] {
    auto log = h.readFile("STATION.LOG");
    return log && log->find("\"DL1X\"") != std::string::npos;
  })) << h.screenText();
}

TEST_F(TypedTextTest, TheLogShowsAndPrintsInItsColumns) {
  ASSERT_NO_FATAL_FAILURE(logContact());
  const std::string log = *h.readFile("STATION.LOG");
  const std::string date = log.substr(1, 10), time = log.substr(28, 8);

  ASSERT_NO_FATAL_FAILURE(choose("4"));
  ASSERT_TRUE(h.waitForText(24, 1, "Last screen, press ENTER to return to menu.? "))
      << h.screenText();
  // Call 9, frequency 8, mode 4, report 5, date 10, time 8, name 15, QTH 12: counted in
  // characters as they are seen.
  const std::string shown = std::string(kCallTyped) + "    " + "  " + "  14.200" + " " + "USB " +
                            " " + "57   " + " " + date + " " + time + " " +
                            "J\u00f6rg M\u00fcller, Zo" + " " + kQthTyped + "      ";
  EXPECT_EQ(h.text(6, 1, 79), shown) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(12, 25, kLogChoicePrompt)) << h.screenText();

  ASSERT_NO_FATAL_FAILURE(choose("1"));
  ASSERT_TRUE(h.waitUntil([&] {
    auto p = h.readFile("printed.out");
    return p && p->size() > 2 && p->back() == '\x0C' && p->find(kCallStored) != std::string::npos;
  })) << h.screenText();
  const std::string printed = *h.readFile("printed.out");
  const size_t at = printed.find(date + "   ");
  ASSERT_NE(at, std::string::npos) << printed;
  const std::string line = printed.substr(at, printed.find("\r\n", at) - at);
  // The printer takes PC bytes: one byte a column, so the QSL boxes stand at column 118.
  const std::string expected = date + "   " + "  14.200" + "  " + "USB   " + "  " + time + "  " +
                               kCallStored + "      " + " " + "59   " + "  " + "57   " + " " +
                               kQthStored + "         " + " " + kNameStored +
                               std::string(35 - 16, ' ') + "  [ ]   [ ] ";
  EXPECT_EQ(line, expected);
  EXPECT_EQ(line.size(), 129u);
}

}  // namespace
}  // namespace e2e
