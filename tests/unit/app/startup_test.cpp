#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

constexpr int64_t kSecond = 1'000'000'000;

std::string fakePortPath(int port) {
  return "/dev/fake-com" + std::to_string(port);
}

TEST(PortStep, TheMessageNamesThePortThatIsOpened) {
  struct Case {
    double comPort;
    const char* shown;
    const char* opened;
  } cases[] = {
      {1, "Opening COM port  1", "/dev/fake-com1"},
      {2, "Opening COM port  2", "/dev/fake-com2"},
      // A hand-edited value that is not exactly 1 opens the second port, and says so.
      {1.25, "Opening COM port  2", "/dev/fake-com2"},
      {1.5, "Opening COM port  2", "/dev/fake-com2"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.ctx.session.comPort = c.comPort;
    openPort(rig.ctx, fakePortPath);
    EXPECT_EQ(rig.screen.text(12, 12, 19), c.shown) << c.comPort;
    EXPECT_EQ(rig.serial.openedPath, c.opened) << c.comPort;
  }
}

// Row 1 of the screen at a given simulated time, after which the run is ended.
class ClockAcrossRecovery : public ::testing::Test {
 protected:
  std::string clockAt(int64_t ns) {
    std::string shown;
    rig.wait.at(start + ns, [this, &shown] {
      shown = rig.screen.text(1, 20, 20);
      rig.wait.terminate = true;
    });
    EXPECT_EQ(runQuillon(rig.ctx, fakePortPath), 1);
    return shown;
  }
  Rig rig;
  const int64_t start = rig.mono.now;
};

TEST_F(ClockAcrossRecovery, ATimeOutKeepsTheTimerRunningInItsRhythm) {
  // No CONFIG.QLN: no prompts, the main menu is up one second after launch and the timer runs
  // from then (refreshes at 11 s, 21 s, 31 s ...). "z" reads the frequency; the port times out.
  rig.serial.writeFailure = err::kDeviceTimeout;
  rig.keys.type("z");
  rig.wait.at(start + 25 * kSecond, [this] {
    rig.serial.writeFailure = 0;
    rig.keys.type("\r");  // dismisses the time-out report
  });
  // Back at the main menu at 26 s. The refresh due at 31 s still comes on time.
  EXPECT_EQ(clockAt(33 * kSecond), "12-22-2025  00:00:31");
  EXPECT_TRUE(rig.ctx.session.configChanged);
}

TEST_F(ClockAcrossRecovery, ASerialIoErrorRestartsTheTimer) {
  rig.serial.writeFailure = err::kDeviceIo;
  rig.wait.at(start + 5 * kSecond, [this] {
    rig.keys.type("z");  // at 5 s: absorbed, then the port step again
  });
  rig.wait.at(start + 5 * kSecond + 1, [this] { rig.serial.writeFailure = 0; });
  // The main menu is drawn again at 6 s; the timer counts its 10 seconds from there.
  EXPECT_EQ(clockAt(15 * kSecond), "12-22-2025  00:00:06");
  EXPECT_EQ(rig.ctx.session.pacingCount, 1);
}

TEST(PortStep, BoundKeysTypedBeforeTheKeysAreBoundHaveNoBoundEffect) {
  // Up and F2 typed while "Opening COM port" is shown reach ordinary input, where the main menu
  // drops extended keys: no Frequency Set, no Mode Set. The "z" typed later still reads.
  struct Case {
    const char* name;
    int failure;       // what the first command meets
    int64_t keysAtNs;  // inside the port step's second
  } cases[] = {
      {"first run", 0, kSecond / 2},
      {"after an absorbed I/O error", err::kDeviceIo, 5 * kSecond + kSecond / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const int64_t start = rig.mono.now;
    if (c.failure) {
      rig.serial.writeFailure = c.failure;
      rig.wait.at(start + 5 * kSecond, [&rig] { rig.keys.type("z"); });
      rig.wait.at(start + 5 * kSecond + 1, [&rig] { rig.serial.writeFailure = 0; });
    }
    rig.wait.at(start + c.keysAtNs, [&rig] { rig.keys.type("\x1b[A\x1bOQ"); });
    rig.wait.at(start + 8 * kSecond, [&rig] { rig.keys.type("z"); });
    rig.wait.at(start + 9 * kSecond, [&rig] { rig.wait.terminate = true; });
    EXPECT_EQ(runQuillon(rig.ctx, fakePortPath), 1);
    std::vector<int> commands;
    for (const auto& frame : rig.serial.sent) commands.push_back(frame.bytes.at(4));
    EXPECT_EQ(commands, (std::vector<int>{0x03, 0x04}));  // frequency and mode read after "z"
  }
}

TEST(QuitAndBack, ADeviceErrorWhileSavingLeadsBackToAPortThatSendsAgain) {
  // A disk that fails as a whole arrives as 57, which is absorbed like a serial error: the port
  // is opened again and the main menu is back, with the changes still unsaved.
  Rig rig;
  rig.files.failNumber = err::kDeviceIo;
  rig.keys.type("\x1b");  // Esc alone: quit
  rig.keys.pause();
  rig.keys.type("y\r");  // save, which fails
  rig.wait.after(30 * kSecond, [&rig] { rig.keys.type("z"); });
  rig.wait.after(31 * kSecond, [&rig] { rig.wait.terminate = true; });
  EXPECT_EQ(runQuillon(rig.ctx, fakePortPath), 1);
  EXPECT_EQ(rig.ctx.session.pacingCount, 1);
  EXPECT_TRUE(rig.ctx.session.configChanged);
  ASSERT_EQ(rig.serial.sent.size(), 2u);  // frequency and mode read after "z"
  EXPECT_EQ(rig.serial.sent[0].bytes.at(4), 0x03);
}

TEST(CutShort, ASignalDuringAFailureReportStillKeepsTheUnsavedSettings) {
  // No CONFIG.QLN, and another radio chosen: the run has a change to lose. The signal arrives
  // while the time-out report waits for Enter, inside the failure handler. Without the change
  // (the defaults of a missing file, a time-out) there is nothing of the operator's to keep.
  for (bool chooseRadio : {true, false}) {
    SCOPED_TRACE(chooseRadio);
    Rig rig;
    rig.serial.writeFailure = err::kDeviceTimeout;
    if (chooseRadio) {
      rig.keys.type("r");
      rig.keys.pause();
      rig.keys.type("8\r");
      rig.keys.pause();
    }
    rig.keys.type("z");
    rig.wait.at(rig.mono.now + 5 * kSecond, [&rig] { rig.wait.terminate = true; });
    EXPECT_EQ(runQuillon(rig.ctx, fakePortPath), 1);
    EXPECT_EQ(rig.files.contents.count("CONFIG.QLN"), 0u);
    const auto kept = rig.files.contents.find("CONFIG.QLN.unsaved-20251222-000005");
    if (!chooseRadio) {
      EXPECT_TRUE(rig.files.contents.empty());
      EXPECT_TRUE(rig.ctx.exitNotices.empty());
      continue;
    }
    ASSERT_NE(kept, rig.files.contents.end());
    EXPECT_NE(kept->second.find("\r\n8,\"<- Initial Radio Choice\"\r\n"), std::string::npos)
        << kept->second;
    ASSERT_EQ(rig.ctx.exitNotices.size(), 1u);
    EXPECT_NE(rig.ctx.exitNotices[0].find("CONFIG.QLN.unsaved-20251222-000005"), std::string::npos);
  }
}

TEST(CutShort, QuittingWithoutSavingIsTheOperatorsChoiceAndKeepsNothing) {
  Rig rig;
  rig.keys.type("\x1b");
  rig.keys.pause();
  rig.keys.type("n\r");
  EXPECT_EQ(runQuillon(rig.ctx, fakePortPath), 0);
  EXPECT_TRUE(rig.files.contents.empty());
  EXPECT_TRUE(rig.ctx.exitNotices.empty());
}

}  // namespace
}  // namespace quillon
