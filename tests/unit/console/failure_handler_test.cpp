#include "console/failure_handler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/waiting_points.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

constexpr const char* kSeparator = "==========================\r\n";

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() {
    rig.serial.opened = true;
    ctx.session.portStepReached = true;
  }

  // The report as it stands while it waits for Enter, which is then typed.
  struct Report {
    std::vector<std::string> rows;  // rows 1 to 25, index 0 unused
    int fg = -1, bg = -1, border = -1;
    int beepsBefore = 0;
  };
  void answerReportWithEnter() {
    rig.wait.after(60'000'000'000, [this] {
      report.rows.assign(1, "");
      for (int r = 1; r <= 25; ++r) report.rows.push_back(trimmed(rig.screen.text(r, 1, 80)));
      report.fg = rig.screen.at(1, 1).fg;
      report.bg = rig.screen.at(1, 1).bg;
      report.border = rig.screen.border();
      report.beepsBefore = rig.display.beeps;
      rig.keys.type("\r");
    });
  }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The program end the handler throws, or -1 when it returned.
  int endCode(const Failure& f) {
    try {
      recoverFromError(ctx, f);
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    return -1;
  }
  void switchSourcesOn() {
    for (int b = 1; b <= kBindingCount; ++b) ctx.events().set(bindingSource(b), SourceState::kOn);
    ctx.events().set(kSerialSource, SourceState::kOn);
    ctx.waits.setTimer(SourceState::kOn);
  }
  void openMonitor() {
    ctx.monitorFile = rig.files.openAppend("MONITOR.QLN", Location::kMonitorOpen);
    ctx.session.monitorOn = true;
  }

  Rig rig;
  Context& ctx = rig.ctx;
  Report report;
};

TEST_F(RecoveryTest, MissingFileAfterThePortStepRebindsKeysSilently) {
  rig.screen.print("an operation's screen");
  const uint64_t before = rig.screen.version();
  EXPECT_EQ(recoverFromError(ctx, Failure{53, Location::kDisplayLogOpen}),
            ReEntryPoint::kKeyBinding);
  EXPECT_EQ(rig.screen.version(), before);
  EXPECT_FALSE(ctx.session.configChanged);
  EXPECT_TRUE(rig.serial.isOpen());
  EXPECT_EQ(rig.display.beeps, 0);
}

TEST_F(RecoveryTest, MissingConfigurationAtStartUpGoesOnWithAnEmptyOne) {
  ctx.session.portStepReached = false;
  ctx.radio.address = 0x10;
  ctx.session.pacingCount = 3;
  EXPECT_EQ(recoverFromError(ctx, Failure{53, Location::kConfigLoad}), ReEntryPoint::kSerialPort);
  EXPECT_TRUE(ctx.session.configChanged);
  EXPECT_EQ(ctx.radio.address, 0x04);  // catalog entry 5
  EXPECT_TRUE(ctx.radio.entryInKhz);
  EXPECT_EQ(rig.display.beeps, 0);
}

TEST_F(RecoveryTest, DeviceTimeoutReportThenThePortStep) {
  answerReportWithEnter();
  const int64_t start = rig.waits.ticks();
  EXPECT_EQ(recoverFromError(ctx, Failure{24, Location::kPrintLogWrite}),
            ReEntryPoint::kSerialPort);
  EXPECT_EQ(report.beepsBefore, 2);
  EXPECT_GE(rig.waits.ticks() - start, 15);  // two pauses of 8 ticks, the first maybe short
  EXPECT_EQ(report.rows[1], "");
  EXPECT_EQ(report.rows[2], "Com Device time out at PC Counter   4402");
  EXPECT_EQ(report.rows[3], "Press ENTER to resume");
  EXPECT_EQ(report.fg, kBlack);
  EXPECT_EQ(report.bg, kWhite);
  EXPECT_EQ(report.border, kBlue);
  EXPECT_EQ(rig.screen.fg(), kYellow);
  EXPECT_EQ(rig.screen.bg(), kBlue);
  EXPECT_FALSE(rig.serial.isOpen());
  EXPECT_TRUE(ctx.session.configChanged);
}

TEST_F(RecoveryTest, SerialErrorsUpToElevenAreAbsorbed) {
  openMonitor();
  std::string expected;
  for (int count = 0; count <= 10; ++count) {
    switchSourcesOn();
    ctx.events().occur(bindingSource(3));
    rig.serial.opened = true;
    const uint64_t screenBefore = rig.screen.version();
    ASSERT_EQ(recoverFromError(ctx, Failure{57, Location::kSerialRead}), ReEntryPoint::kSerialPort);
    EXPECT_EQ(ctx.session.pacingCount, count + 1);
    EXPECT_FALSE(rig.serial.isOpen());
    for (int b = 1; b <= kBindingCount; ++b) {
      EXPECT_EQ(ctx.events().state(bindingSource(b)), SourceState::kOff);
    }
    EXPECT_FALSE(ctx.events().pending(bindingSource(3)));  // forgotten
    EXPECT_EQ(ctx.events().state(kTimerSource), SourceState::kOff);
    EXPECT_EQ(rig.screen.version(), screenBefore);
    expected +=
        std::string(kSeparator) + "ERROR 57: Device error at PC counter   2201\r\n" + kSeparator;
  }
  EXPECT_EQ(rig.files.contents["MONITOR.QLN"], expected);
  EXPECT_EQ(rig.display.beeps, 0);
  EXPECT_FALSE(ctx.session.configChanged);
}

TEST_F(RecoveryTest, AbsorbedErrorWithoutMonitoringWritesNoFile) {
  EXPECT_EQ(recoverFromError(ctx, Failure{57, Location::kSerialRead}), ReEntryPoint::kSerialPort);
  EXPECT_TRUE(rig.files.contents.empty());
}

TEST_F(RecoveryTest, TwelfthSerialErrorAborts) {
  ctx.session.pacingCount = 11;
  ctx.session.comPort = 2;
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{57, Location::kSerialRead}), 1);
  EXPECT_EQ(report.beepsBefore, 3);
  const std::vector<std::string> expected = {
      "",
      "Too many errors (57) on COM port... Aborting......",
      "",
      "Device error  57 at PC Counter   2201",
      "",
      "Check to make sure the interface is connected to COM 2",
      "And is powered.",
      "",
      " Press ENTER to return to DOS",
  };
  for (size_t r = 1; r < expected.size(); ++r) EXPECT_EQ(report.rows[r], expected[r]) << r;
  EXPECT_EQ(report.fg, kBlack);
  EXPECT_EQ(report.bg, kWhite);
  EXPECT_EQ(report.border, kBlue);
  EXPECT_EQ(ctx.session.pacingCount, 11);
  // The screen is left as it is; only the working colours are set.
  EXPECT_EQ(rig.screen.text(1, 1, 9), "Too many ");
  EXPECT_EQ(rig.screen.fg(), kYellow);
}

TEST_F(RecoveryTest, AbortNamesThePortThatIsUsed) {
  // A hand-edited port that is not exactly 1 opens the second port; the report says so.
  for (double port : {1.0, 1.5, 0.0}) {
    Rig r;
    r.ctx.session.pacingCount = 11;
    r.ctx.session.comPort = port;
    r.keys.type("\r");
    try {
      recoverFromError(r.ctx, Failure{57, Location::kSerialRead});
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(r.screen.text(5, 1, 54),
              std::string("Check to make sure the interface is connected to COM ") +
                  (port == 1 ? "1" : "2"));
  }
}

TEST_F(RecoveryTest, FatalReport) {
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{5, Location::kSetClockAtStart}), 1);
  EXPECT_EQ(report.beepsBefore, 2);
  EXPECT_EQ(report.rows[1], "FATAL ERROR   5 at PC Counter   1107");
  EXPECT_EQ(report.rows[2], "Press ENTER to continue");
  EXPECT_EQ(report.rows[3], "");
  EXPECT_EQ(report.fg, kBrightWhite);
  EXPECT_EQ(report.bg, kLightRed);
  EXPECT_EQ(report.border, kLightRed);
  // Then cleared in the working colours.
  EXPECT_EQ(rig.screen.text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(rig.screen.at(1, 1).bg, kBlue);
  EXPECT_EQ(rig.screen.fg(), kYellow);
  EXPECT_EQ(rig.screen.border(), kBlue);
}

TEST_F(RecoveryTest, CriticalErrorLineStaysForEveryLaterFatalReport) {
  // A device-level report earlier in the run, on a failure that was recovered from.
  EXPECT_EQ(recoverFromError(ctx, Failure{53, Location::kLogReadOpen, 2, "A:"}),
            ReEntryPoint::kKeyBinding);
  for (int i = 0; i < 2; ++i) {
    answerReportWithEnter();
    EXPECT_EQ(endCode(Failure{61, Location::kConfigWrite}), 1);
    EXPECT_EQ(report.rows[1], "FATAL ERROR  61 at PC Counter   4101");
    EXPECT_EQ(report.rows[2], "Critical error  2 occurred with A:");
    EXPECT_EQ(report.rows[3], "Press ENTER to continue");
  }
}

TEST_F(RecoveryTest, CriticalErrorOfTheFailureItself) {
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{25, Location::kPrintLogWrite, 12, "LPT1-PRINTER-DEVICE"}), 1);
  EXPECT_EQ(report.rows[2], "Critical error 12 occurred with LPT1-PRINTER-");
}

TEST_F(RecoveryTest, WideNumbersAreWrittenWholeAfterPercent) {
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{1000, static_cast<Location>(1234567)}), 1);
  EXPECT_EQ(report.rows[1], "FATAL ERROR %1000 at PC Counter %1234567");

  Rig r;
  r.ctx.session.portStepReached = true;
  r.keys.type("\r");
  EXPECT_EQ(recoverFromError(r.ctx, Failure{24, static_cast<Location>(7654321)}),
            ReEntryPoint::kSerialPort);
  EXPECT_EQ(r.screen.text(2, 1, 42), "Com Device time out at PC Counter %7654321");
}

TEST_F(RecoveryTest, PortOpeningHintsBelowThePrompt) {
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{68, Location::kOpenPort}), 1);
  EXPECT_EQ(report.rows[1], "FATAL ERROR  68 at PC Counter   1110");
  EXPECT_EQ(report.rows[2], "Press ENTER to continue");
  EXPECT_EQ(report.rows[3], "");
  EXPECT_NE(report.rows[4].find("No serial device /dev/"), std::string::npos) << report.rows[4];
  EXPECT_NE(report.rows[4].find("COM 1"), std::string::npos);

  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{70, Location::kOpenPort}), 1);
  EXPECT_EQ(report.rows[2], "Press ENTER to continue");
  EXPECT_NE(report.rows[4].find("dialout group"), std::string::npos) << report.rows[4];

  // Elsewhere the same numbers carry no hint.
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{70, Location::kLogAppendOpen}), 1);
  EXPECT_EQ(report.rows[4], "");
}

TEST_F(RecoveryTest, LongPortAdviceWrapsAtBlanksOntoTheNextRowsAndStaysWholeForStderr) {
  const std::string path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  rig.serial.advice = path +
                      " is in use by minicom (process 1234): end that program, or name another "
                      "device with QUILLON_COM1";
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{68, Location::kOpenPort}), 1);
  EXPECT_EQ(report.rows[2], "Press ENTER to continue");
  EXPECT_EQ(report.rows[3], "");
  EXPECT_EQ(report.rows[4], path + " is in use by");
  EXPECT_EQ(report.rows[5],
            "minicom (process 1234): end that program, or name another device with");
  EXPECT_EQ(report.rows[6], "QUILLON_COM1");
  EXPECT_EQ(report.rows[7], "");
  // The report's own line first, then the advice, each whole.
  ASSERT_EQ(ctx.exitNotices.size(), 2u);
  EXPECT_EQ(ctx.exitNotices[0].rfind("FATAL ERROR  68 at PC Counter ", 0), 0u);
  EXPECT_EQ(ctx.exitNotices[1], rig.serial.advice);

  // A word longer than a row is broken where the row ends; nothing is written on the soft-key
  // line.
  const std::string word(200, 'x');
  rig.serial.advice = "busy: " + word;
  ctx.exitNotices.clear();
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{68, Location::kOpenPort}), 1);
  EXPECT_EQ(report.rows[4], "busy:");
  EXPECT_EQ(report.rows[5], word.substr(0, 79));
  EXPECT_EQ(report.rows[6], word.substr(79, 79));
  EXPECT_EQ(report.rows[7], word.substr(158));
  EXPECT_EQ(ctx.exitNotices.back(), rig.serial.advice);
}

// A run past the port step with the monitor file open and this many serial errors absorbed.
void runningWithMonitor(Rig& rig, int pacingCount) {
  rig.serial.opened = true;
  rig.ctx.session.portStepReached = true;
  rig.ctx.session.pacingCount = pacingCount;
  rig.ctx.monitorFile = rig.files.openAppend("MONITOR.QLN", Location::kMonitorOpen);
  rig.ctx.session.monitorOn = true;
}

// Every report waits for an operator who may be away: a transmitter a sharing program keyed
// goes off with its bare frame before the first beep, and the report is the failure's own even
// when the unkey's trace fails too (a full disk under the monitor). A frame the port cannot
// take, or one nothing confirms, leaves the unkey to the port's closing.
TEST(ReportUnkeying, EveryReportUnkeysBeforeItsFirstBeep) {
  const std::vector<uint8_t> unkey = {0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x00, 0xFD};
  struct Case {
    const char* what;
    Failure failure;
    int pacingCount;
    int fileFailure;  // every write to a file fails with it
    int portFailure;  // every write to the port fails with it
    const char* firstRow;
    int row;
  };
  const Case cases[] = {
      {"a device time-out", {24, Location::kPrintLogWrite}, 0, 0, 0, "Com Device time out", 2},
      {"the twelfth serial error", {57, Location::kSerialRead}, 11, 0, 0, "Too many errors", 1},
      {"a fatal failure", {5, Location::kSetClockAtStart}, 0, 0, 0, "FATAL ERROR   5", 1},
      {"the monitor file full", {61, Location::kTraceCommand}, 0, 61, 0, "FATAL ERROR  61", 1},
      {"a failure inside the handler", {57, Location::kSerialRead}, 0, 61, 0, "Error  61", 1},
      {"a port that takes nothing",
       {5, Location::kSetClockAtStart},
       0,
       0,
       57,
       "FATAL ERROR   5",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    Context& ctx = rig.ctx;
    runningWithMonitor(rig, c.pacingCount);
    ctx.radio.address = 0x94;
    ctx.radio.transmitting = true;
    ctx.radio.transmitter = "127.0.0.1:40000";
    rig.files.failNumber = c.fileFailure;
    rig.serial.writeFailure = c.portFailure;
    std::vector<int> beepsAtFrames;
    rig.serial.radio = [&](const std::vector<uint8_t>&) {
      beepsAtFrames.push_back(rig.display.beeps);
    };
    bool standing = false, keyed = true;
    std::string shown;
    rig.wait.after(60'000'000'000, [&] {
      standing = ctx.session.reportStanding;
      keyed = ctx.radio.transmitting;
      shown = rig.screen.text(c.row, 1, 80);
      rig.keys.type("\r");
    });
    try {
      recoverFromError(ctx, c.failure);
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(shown.rfind(c.firstRow, 0), 0u) << shown;
    EXPECT_TRUE(standing);
    EXPECT_FALSE(ctx.session.reportStanding);
    if (c.portFailure) {
      EXPECT_TRUE(rig.serial.sent.empty());
      EXPECT_TRUE(keyed);
      continue;
    }
    ASSERT_EQ(rig.serial.sent.size(), 1u);
    EXPECT_EQ(rig.serial.sent[0].bytes, unkey);
    EXPECT_EQ(beepsAtFrames, std::vector<int>{0});
    // This radio neither echoes nor acknowledges: the unkey may have been lost, so it is still
    // counted as keyed, for the port's closing to write it again.
    EXPECT_TRUE(keyed);
    if (!c.fileFailure) {
      EXPECT_NE(rig.files.contents["MONITOR.QLN"].find("----------> FEFE94E01C0000FD\r\n"),
                std::string::npos);
    }
  }
}

// The programs sharing the radio are not kept waiting by a report: what waits, the request the
// failure cut off among it, is answered as the report comes up, before its first beep, even
// with the Enter typed ahead, which the report's whole-line input then reads at once.
TEST(ReportAnswering, EveryReportLetsTheSharingClientsBeAnsweredAsItComesUp) {
  struct Sharing : EventInput {
    explicit Sharing(Rig& r) : rig(r) {}
    int fd() const override { return -1; }
    bool readReady() override { return false; }
    void keepSafe() override {
      if (firstBeeps < 0) firstBeeps = rig.display.beeps;
      standing = standing && rig.ctx.session.reportStanding;
      ++calls;
    }
    Rig& rig;
    int firstBeeps = -1;
    bool standing = true;
    int calls = 0;
  };
  struct Case {
    const char* what;
    Failure failure;
    int pacingCount;
    int fileFailure;
  };
  const Case cases[] = {
      {"a device time-out", {24, Location::kSendWrite}, 0, 0},
      {"the twelfth serial error", {57, Location::kSerialRead}, 11, 0},
      {"a fatal failure", {68, Location::kOpenPort}, 0, 0},
      {"a failure inside the handler", {57, Location::kSerialRead}, 0, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    Context& ctx = rig.ctx;
    runningWithMonitor(rig, c.pacingCount);
    rig.files.failNumber = c.fileFailure;
    Sharing sharing(rig);
    ctx.waits.attachSharing(sharing);
    rig.keys.type("\r");
    try {
      recoverFromError(ctx, c.failure);
    } catch (const ProgramEnd&) {
    }
    EXPECT_GE(sharing.calls, 1);
    EXPECT_EQ(sharing.firstBeeps, 0);
    EXPECT_TRUE(sharing.standing);
    EXPECT_FALSE(ctx.session.reportStanding);
  }
}

TEST_F(RecoveryTest, FailureInsideTheHandlerEndsWithAShortReport) {
  openMonitor();
  rig.files.failNumber = 61;  // the monitor record cannot be written
  answerReportWithEnter();
  EXPECT_EQ(endCode(Failure{57, Location::kSerialRead}), 1);
  EXPECT_EQ(report.rows[1], "Error  61 at PC Counter   1301 while recovering from error  57");
  EXPECT_EQ(report.rows[2], "Press ENTER to end");
  EXPECT_EQ(ctx.session.pacingCount, 0);
}

}  // namespace
}  // namespace quillon
