// The same session under locales whose decimal separator is a comma: the screen, the saved
// settings, the settings as loaded and the station log must be what they are under C.UTF-8.

#include <gtest/gtest.h>
#include <locale.h>

#include <cctype>
#include <clocale>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

using namespace book;

constexpr std::string_view kSelectionPrompt = "Enter Menu Selection, or C, D, L: ";

struct Outcome {
  std::string bandEdges;  // row 1 from the band edges on
  std::string frequency;  // the status field of the current frequency
  std::string bookList;   // the frequency menu's screen
  std::string config;     // CONFIG.QLN as saved
  std::string logRecord;  // STATION.LOG, the date and the time left out
};

// A book with single-precision frequencies and a port that only a point reads back right.
std::string bookWithFractions() {
  return configLines({
      R"(4,"Version 3.1a")",
      R"(0,1200,8,1,"N","<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc")",
      R"(5,"<- Initial Radio Choice")",
      R"(1.5,"<-- Initial COM port")",
      R"(2,"<-- Initial Scan Delay")",
      R"(2,"<- Number of programmed scanned channels, channel #'s follow:")",
      "2",
      "1",
      R"(1,7.050000190734863,"LSB","Forty",4)",
      R"(2,.5,"AM","Longwave",4)",
  });
}

// Reads the band edges, tunes, captures the radio into entry 3, lists the book, logs a
// station from the frequency menu and leaves with a save; what each step showed or wrote.
// The locale is given the way an operator's environment gives it.
void runSession(Harness& h, const std::pair<std::string, std::string>& localeVar, Outcome& out) {
  ASSERT_TRUE(startLoggingSim(h));
  QuillonOptions options;
  // A port of 1.5 is the second port; read as 1 it would be the first, which is missing.
  options.com1 = h.dir() + "/no-such-port";
  options.com2 = h.simPty();
  options.env = {{"LANG", "C.UTF-8"}, localeVar};
  ASSERT_TRUE(book::startQuillonWith(h, bookWithFractions(), options)) << h.screenText();
  h.type("b");
  ASSERT_TRUE(h.waitUntil([&] { return h.text(1, 43, 36).find(" to ") != std::string::npos; }))
      << h.screenText();
  out.bandEdges = h.text(1, 43, 36);
  ASSERT_EQ(h.sim("dial 14.2001"), "ok");
  ASSERT_EQ(h.sim("mode USB"), "ok");
  ASSERT_TRUE(h.waitForText(2, 63, " USB  ")) << h.screenText();
  ASSERT_TRUE(h.waitUntil([&] { return h.text(1, 43, 17).find("14") != std::string::npos; }))
      << h.screenText();
  out.frequency = h.text(1, 43, 17);

  h.type("8");
  ASSERT_TRUE(h.waitForTextAnywhere("(ENTER or enter memory number): ")) << h.screenText();
  h.type("3\r");
  ASSERT_TRUE(h.waitForTextAnywhere("Input Freq. Description: ")) << h.screenText();
  h.type("Twenty\r");
  ASSERT_TRUE(h.waitForText(24, 1, std::string(79, ' '))) << h.screenText();

  h.type("6");
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  ASSERT_TRUE(h.waitForTextAnywhere("Twenty")) << h.screenText();
  for (int row = 2; row <= 22; ++row) out.bookList += h.text(row, 1, 80) + "\n";
  h.type("L\r");
  ASSERT_TRUE(answerLogPrompts(h, {"DL1ABC", "59", "57", "Koeln", "Hans"}));
  ASSERT_TRUE(h.waitForText(24, 1, kSelectionPrompt)) << h.screenText();
  h.type("x\r");
  ASSERT_TRUE(h.waitForText(15, 29, book::kMenuPrompt)) << h.screenText();
  ASSERT_TRUE(quitSaving(h)) << h.screenText();

  out.config = h.readFile("CONFIG.QLN").value_or("(none)");
  static const std::regex kStamp(R"re("\d\d-\d\d-\d{4}"|"\d\d:\d\d:\d\d")re");
  out.logRecord = std::regex_replace(h.readFile("STATION.LOG").value_or("(none)"), kStamp, "\"\"");
}

bool installed(const std::string& name) {
  locale_t l = ::newlocale(LC_ALL_MASK, name.c_str(), nullptr);
  if (l == nullptr) return false;
  ::freelocale(l);
  return true;
}

class CommaLocaleSession : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(CommaLocaleSession, ShowsSavesLoadsAndLogsAsUnderCUtf8) {
  const auto [variable, locale] = GetParam();
  if (!installed(locale)) {
    GTEST_SKIP() << locale << " is not installed (locale-gen or localedef makes it)";
  }
  Outcome plain;
  {
    Harness h;
    ASSERT_NO_FATAL_FAILURE(runSession(h, {"LC_ALL", "C.UTF-8"}, plain));
  }
  // The C run itself, so that two equally garbled runs cannot pass.
  EXPECT_EQ(plain.bandEdges, "    0.10000 mHZ to    30.00000 mHZ  ");
  EXPECT_EQ(plain.frequency, "   14.20010 mHZ  ");
  EXPECT_EQ(plain.config, bookWithFractions() + "3,14.20009994506836,\"USB\",\"Twenty\",4\r\n");
  EXPECT_EQ(plain.logRecord, R"("",14.2001,"USB","","DL1ABC","59","57","Koeln","Hans")"
                             "\r\n");

  Outcome local;
  {
    Harness h;
    ASSERT_NO_FATAL_FAILURE(runSession(h, {variable, locale}, local));
  }
  EXPECT_EQ(local.bandEdges, plain.bandEdges);
  EXPECT_EQ(local.frequency, plain.frequency);
  EXPECT_EQ(local.bookList, plain.bookList);
  EXPECT_EQ(local.config, plain.config);
  EXPECT_EQ(local.logRecord, plain.logRecord);
}

INSTANTIATE_TEST_SUITE_P(Locales, CommaLocaleSession,
                         ::testing::Values(std::pair{"LANG", "de_DE.UTF-8"},
                                           std::pair{"LC_ALL", "fr_FR.UTF-8"},
                                           std::pair{"LC_NUMERIC", "de_DE.UTF-8"}),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.first) + "_" + info.param.second;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace e2e
