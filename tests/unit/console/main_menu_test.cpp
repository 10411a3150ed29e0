/*
 * Checks the main menu at two levels: dispatchMenuKey runs the action of one key and returns what
 * the loop should do next, while mainMenu reads keys, echoes them and redraws as that result asks.
 * The loop has no normal return, so tests leave it by exception: BlockedForever when the typed
 * keys run out, ReEntry for a screen reset, or ProgramEnd on quitting. Radio traffic is judged by
 * the frames left in the fake serial port.
 */
#include "console/main_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/main_screen.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::BlockedForever;
using test::Rig;

class MainMenuTest : public ::testing::Test {
 protected:
  // Set before any drawing, so that the redraw after the shell has a soft-key line to bring back.
  MainMenuTest() { rig.screen.setSoftKeyLabels(softKeyLabels()); }

  // Runs the menu loop until the typed keys are used up.
  void runMenuOn(const std::string& keys) {
    rig.keys.type(keys);
    EXPECT_THROW(mainMenu(ctx), BlockedForever);
  }
  std::vector<uint8_t> commandsSent() {
    std::vector<uint8_t> commands;
    // Byte 4 is the command, after two FE bytes and the two addresses; at() throws if a frame is
    // too short to have one.
    for (const auto& frame : rig.serial.sent) commands.push_back(frame.bytes.at(4));
    return commands;
  }

  Rig rig;
  Context& ctx = rig.ctx;
};

TEST_F(MainMenuTest, AnyOtherCharacterReadsFrequencyThenMode) {
  // Case matters: K, X and D read the radio like any unassigned key, whereas k, x and d have
  // actions of their own.
  for (uint8_t key : {'A', 'K', 'X', '0', ' ', '\r', '\t', 'z', 'D', '\x01'}) {
    Rig r;
    EXPECT_EQ(dispatchMenuKey(r.ctx, key), AfterAction::kNextKey);
    ASSERT_EQ(r.serial.sent.size(), 2u) << int(key);
    EXPECT_EQ(r.serial.sent[0].bytes, (std::vector<uint8_t>{0xFE, 0xFE, 0x04, 0xE0, 0x03, 0xFD}));
    EXPECT_EQ(r.serial.sent[1].bytes, (std::vector<uint8_t>{0xFE, 0xFE, 0x04, 0xE0, 0x04, 0xFD}));
  }
}

TEST_F(MainMenuTest, ReceptionToggle) {
  EventModel& ev = ctx.events();
  // Starts from On so that both changes show: On to Held at the first key, back to On at the
  // second.
  ev.set(kSerialSource, SourceState::kOn);

  EXPECT_EQ(dispatchMenuKey(ctx, 'k'), AfterAction::kNextKey);
  EXPECT_TRUE(ctx.session.receptionStopped);
  EXPECT_EQ(ev.state(kSerialSource), SourceState::kHeld);
  EXPECT_EQ(rig.screen.text(3, 1, 12), "COM STOPPED ");
  EXPECT_EQ(rig.screen.row(), 4);
  EXPECT_EQ(rig.screen.col(), 1);

  dispatchMenuKey(ctx, 'k');
  EXPECT_FALSE(ctx.session.receptionStopped);
  EXPECT_EQ(ev.state(kSerialSource), SourceState::kOn);
  // The shorter text is padded to the same 12 cells, so nothing of "COM STOPPED" is left behind
  // it.
  EXPECT_EQ(rig.screen.text(3, 1, 12), "COM GOING   ");
  EXPECT_TRUE(rig.serial.sent.empty());
}

TEST_F(MainMenuTest, MonitorToggleTwiceWritesOneHeaderAndCloses) {
  // The fake clock stands at midnight, so adding 7 h, 6 min and 5 s gives the 07:06:05 of the
  // header.
  rig.wall.utc += 7 * 3600 + 6 * 60 + 5;
  const std::string header =
      "==========================\r\n12-22-2025    07:06:05\r\n==========================\r\n";

  dispatchMenuKey(ctx, 'x');
  EXPECT_TRUE(ctx.session.monitorOn);
  ASSERT_NE(ctx.monitorFile, nullptr);
  EXPECT_EQ(rig.files.contents["MONITOR.QLN"], header);

  rig.screen.locate(2, 1);
  rig.screen.print(std::string(50, 'r'));  // traffic shown while monitoring
  dispatchMenuKey(ctx, 'x');
  EXPECT_FALSE(ctx.session.monitorOn);
  EXPECT_EQ(ctx.monitorFile, nullptr);
  // Closing writes nothing, so the file still holds the one header from the opening.
  EXPECT_EQ(rig.files.contents["MONITOR.QLN"], header);
  // Switching off blanks 44 cells of row 2: of the 50 printed, the two in columns 45 and 46 are
  // still there.
  EXPECT_EQ(rig.screen.text(2, 1, 46), std::string(44, ' ') + "rr");
  EXPECT_TRUE(rig.serial.sent.empty());

  // Each new opening appends another header after what the file holds.
  rig.files.contents["MONITOR.QLN"] += "------> Frequency Read\r\n";
  dispatchMenuKey(ctx, 'x');
  EXPECT_EQ(rig.files.contents["MONITOR.QLN"], header + "------> Frequency Read\r\n" + header);
}

TEST_F(MainMenuTest, MonitorFileThatCannotBeOpenedLeavesMonitoringOff) {
  rig.files.failNumber = err::kPermissionDenied;
  try {
    dispatchMenuKey(ctx, 'x');
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, err::kPermissionDenied);
    EXPECT_EQ(f.location, Location::kMonitorOpen);
  }
  // The flag must not be set ahead of a successful opening, or monitoring would count as on
  // without a file to write to.
  EXPECT_FALSE(ctx.session.monitorOn);
  EXPECT_EQ(ctx.monitorFile, nullptr);
}

TEST_F(MainMenuTest, ScreenResetZeroesPacingAndReentersAtKeyBinding) {
  // Any value other than zero will do; it makes the reset visible.
  ctx.session.pacingCount = 7;
  rig.keys.type("c");
  try {
    mainMenu(ctx);
  } catch (const ReEntry& r) {
    EXPECT_EQ(r.point, ReEntryPoint::kKeyBinding);
    EXPECT_EQ(ctx.session.pacingCount, 0);
    // The reset leaves the loop by exception before any read of the radio.
    EXPECT_TRUE(rig.serial.sent.empty());
    return;
  }
  FAIL() << "no re-entry";
}

TEST_F(MainMenuTest, MarkerBackAfterANextKeyAction) {
  runMenuOn("k");
  // The block at row 15, column 57 is the input marker; it replaces the echoed key once the action
  // is done.
  EXPECT_EQ(rig.screen.at(15, 57).ch, 0xDB);
  EXPECT_EQ(rig.screen.text(3, 1, 11), "COM STOPPED");
  // Nothing else was redrawn: the stopped text stays until the next full drawing.
  EXPECT_EQ(rig.screen.text(4, 12, 19), "1.  Go to MEMO mode");
}

TEST_F(MainMenuTest, KeyEchoedBeforeTheActionRuns) {
  // The fake radio looks at the screen when the first command goes out.
  uint8_t shown = 0;
  rig.serial.radio = [&](const std::vector<uint8_t>&) {
    // Keeps only what was shown at the first frame, as the action sends two.
    if (!shown) shown = rig.screen.at(15, 57).ch;
  };
  runMenuOn("Q");
  EXPECT_EQ(shown, 'Q');
  EXPECT_EQ(rig.screen.at(15, 57).ch, 0xDB);
  EXPECT_EQ(commandsSent(), (std::vector<uint8_t>{0x03, 0x04}));
}

TEST_F(MainMenuTest, ShellRedrawsTheWholeScreen) {
  rig.screen.locate(20, 1);
  runMenuOn("d");
  EXPECT_EQ(rig.shell.runs, 1);
  // Drawn again after the shell: the soft-key line is back and the notice is gone.
  EXPECT_TRUE(rig.screen.softKeysShown());
  // Row 1 held the shell's notice, so the title there proves a full redraw.
  EXPECT_EQ(rig.screen.text(1, 1, 14), "Quillon V.3.3a");
  EXPECT_EQ(rig.screen.text(4, 12, 19), "1.  Go to MEMO mode");
}

TEST_F(MainMenuTest, EscQuits) {
  rig.serial.opened = true;
  rig.keys.type("\x1b");
  // The pause lets Esc count as a key by itself and not as the start of a sequence such as an
  // arrow key's.
  rig.keys.pause();
  try {
    // Nothing was changed in this session, so the exit comes without a question that would need an
    // answer.
    mainMenu(ctx);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_FALSE(rig.serial.isOpen());
    return;
  }
  FAIL() << "did not quit";
}

}  // namespace
}  // namespace quillon
