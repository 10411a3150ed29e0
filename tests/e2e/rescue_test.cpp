// A run cut short from outside (a termination signal, the terminal closed) keeps the operator's
// unsaved memories in a file of their own beside CONFIG.QLN, which stays as it was.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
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

}  // namespace
}  // namespace e2e
