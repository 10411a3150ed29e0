// A run cut short from outside (a termination signal, the terminal closed) keeps the operator's
// unsaved memories in a file of their own beside CONFIG.QLN, which stays as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

using namespace book;

const std::string kSavedBook =
    currentHeader(5, 1, 2, 0) + configLines({R"(1,7.050000190734863,"LSB","Forty",4)"});

std::vector<std::string> rescueFiles(const Harness& h) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(h.dir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("CONFIG.QLN.unsaved-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Captures the radio's 14.2001 MHz USB into entry 2 as "Twenty": the book now differs from the
// file.
void captureTwenty(Harness& h) {
  ASSERT_TRUE(readIc735BandEdges(h)) << h.screenText();
  ASSERT_EQ(h.sim("dial 14.2001"), "ok");
  ASSERT_EQ(h.sim("mode USB"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "   14.20010 mHZ  ")) << h.screenText();
  h.type("8");
  ASSERT_TRUE(h.waitForTextAnywhere("Will store in program memory  2")) << h.screenText();
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 7, "Input Freq. Description: ")) << h.screenText();
  h.type("Twenty");
  h.type(keys::kEnter);
  ASSERT_TRUE(h.waitForText(24, 1, std::string(79, ' '))) << h.screenText();
  waitForMainMenu(h);
}

class Rescue : public ::testing::TestWithParam<int> {};

TEST_P(Rescue, UnsavedMemoriesGoBesideTheConfigurationAndTheOperatorIsTold) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, kSavedBook)) << h.screenText();
  captureTwenty(h);
  if (HasFatalFailure()) return;

  h.signalQuillon(GetParam());
  EXPECT_EQ(h.waitForExit(), 1);
  expectTerminalRestored(h);

  EXPECT_EQ(h.readFile("CONFIG.QLN"), kSavedBook) << "the saved file must stay as it was";
  const std::vector<std::string> rescued = rescueFiles(h);
  ASSERT_EQ(rescued.size(), 1u);
  const std::string kept = h.readFile(rescued[0]).value_or("");
  EXPECT_NE(kept.find("\r\n1,7.050000190734863,\"LSB\",\"Forty\",4\r\n"), std::string::npos)
      << kept;
  EXPECT_NE(kept.find("\r\n2,14.20009994506836,\"USB\",\"Twenty\",4\r\n"), std::string::npos)
      << kept;
  // The line is wider than the terminal: its start names the file up to the time stamp.
  EXPECT_TRUE(h.waitForTextAnywhere("quillon: the unsaved memories and settings are in " +
                                    rescued[0].substr(0, 30)))
      << h.screenText();
}

INSTANTIATE_TEST_SUITE_P(Signals, Rescue, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGUSR1),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(RescueNotNeeded, NothingIsWrittenWhenNothingChanged) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, kSavedBook)) << h.screenText();
  h.signalQuillon(SIGTERM);
  EXPECT_EQ(h.waitForExit(), 1);
  EXPECT_TRUE(rescueFiles(h).empty());
  EXPECT_EQ(h.readFile("CONFIG.QLN"), kSavedBook);
}

TEST(RescueFailure, AFullDiskIsReportedInsteadOfClaimingTheMemoriesWereKept) {
  Harness h;
  QuillonOptions options;
  ASSERT_TRUE(startLoggingSim(h));
  h.writeFile("CONFIG.QLN", kSavedBook);
  options.fileSizeLimit = 0;
  h.startQuillon(options);
  skipClockPrompts(h);
  waitForMainMenu(h);
  captureTwenty(h);
  if (HasFatalFailure()) return;
  h.signalQuillon(SIGTERM);
  EXPECT_EQ(h.waitForExit(), 1);
  EXPECT_TRUE(h.waitForTextAnywhere("quillon: the unsaved memories and settings could not be kept"))
      << h.screenText();
  EXPECT_EQ(h.readFile("CONFIG.QLN"), kSavedBook);
}

// The next start tells of settings an earlier run kept, when they are newer than CONFIG.QLN:
// under "Working . . ." and again after the run. Only CONFIG.QLN is loaded.
TEST(EarlierRescue, ANewerRescuedFileIsNamedAtTheNextStartAndNeverLoaded) {
  struct Case {
    const char* name;
    bool rescueIsNewer;
  };
  for (const Case& c : {Case{"newer", true}, Case{"older", false}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(startLoggingSim(h));
    const std::string rescued = "CONFIG.QLN.unsaved-20261224-120000";
    // It would choose the IC-751A; the saved file chooses the IC-735.
    h.writeFile(rescued, currentHeader(8, 1, 2, 0));
    h.writeFile("CONFIG.QLN", kSavedBook);
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(h.dir() + "/CONFIG.QLN",
                                     c.rescueIsNewer ? now - std::chrono::hours(1) : now);
    std::filesystem::last_write_time(h.dir() + "/" + rescued,
                                     c.rescueIsNewer ? now : now - std::chrono::hours(1));
    h.startQuillon();
    skipClockPrompts(h);
    waitForMainMenu(h);
    EXPECT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-735 ]")) << h.screenText();
    const std::optional<Seen> told =
        h.firstSeen(14, 12, "Settings an earlier run could not save are in");
    EXPECT_EQ(told.has_value(), c.rescueIsNewer);
    EXPECT_EQ(h.firstSeen(15, 12, rescued).has_value(), c.rescueIsNewer);
    if (told) {
      // Before the first prompt, not after it.
      const std::optional<Seen> prompt = h.firstSeenAnywhere("Time HH:MM:SS (UTC): ? ");
      ASSERT_TRUE(prompt);
      EXPECT_LT(told->seq, prompt->seq);
    }

    h.type(keys::kF9);
    EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
    const std::string line = "quillon: settings an earlier run could not save are in " + rescued +
                             " (newer than CONFIG.QLN)";
    EXPECT_EQ(flowText(h).find(line) != std::string::npos, c.rescueIsNewer) << h.screenText();
    EXPECT_EQ(h.readFile("CONFIG.QLN"), kSavedBook);
    EXPECT_EQ(h.readFile(rescued), currentHeader(8, 1, 2, 0)) << "the rescued file was touched";
  }
}

}  // namespace
}  // namespace e2e
