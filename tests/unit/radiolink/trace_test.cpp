/*
 * Checks what monitoring records of the traffic with the radio: lines appended to the monitor
 * file, the received text on screen row 2 and the send and reception times on row 3. Some tests
 * call the trace functions directly; others send a command through the rig, whose fake serial port
 * can echo the frame and inject a reply, so that sending, reception and tracing run together. Sent
 * frames are traced in the order sent, received ones newest byte first and without the end byte
 * FD.
 */
#include "radiolink/trace.hpp"

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "radiolink/band_edges.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/radio_catalog.hpp"
#include "radiolink/reception.hpp"
#include "radiolink/send_command.hpp"
#include "unit/core/fake_platform.hpp"
#include "unit/radiolink/radio_rig.hpp"

namespace quillon {
namespace {

TEST(CommandName, ByCommandByteAlone) {
  // The bytes 0F, FB and FF stand for those without a name of their own and share one text.
  const std::pair<int, const char*> cases[] = {
      {0x00, "------> Frequency Set (Transceive mode)"},
      {0x01, "------> Mode Set (Transceive mode)"},
      {0x02, "------> Band Edge Read"},
      {0x03, "------> Frequency Read"},
      {0x04, "------> Mode Read"},
      {0x05, "------> Frequency Set"},
      {0x06, "------> Mode Set"},
      {0x07, "------> VFO Set"},
      {0x08, "------> Memory Channel Set"},
      {0x09, "------> Memory Write"},
      {0x0A, "------> Memory <-> VFO"},
      {0x0B, "------> Memory Clear"},
      {0x0C, "------> Offset Read"},
      {0x0D, "------> Offset Write"},
      {0x0E, "------> Scan Start/Stop"},
      {0x0F, "------> Unkown"},
      {0xFB, "------> Unkown"},
      {0xFF, "------> Unkown"},
  };
  for (auto [command, name] : cases) EXPECT_EQ(commandName(command), name) << command;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::listenToRadio(rig, 0x1C);
    // The file is opened under the name monitorText reads back, and stays open even in the test
    // that switches monitoring off.
    ctx.monitorFile = rig.files.openAppend(kMonitorFileName, Location::kMonitorOpen);
    ctx.session.monitorOn = true;
    ctx.radio.lowerEdge = 0;
    openBandEdges(ctx.radio);
    ctx.screen.color(kYellow, kBlue);
  }
  std::string monitorText() { return rig.files.contents[kMonitorFileName]; }

  test::Rig rig;
  Context& ctx = rig.ctx;
};

TEST_F(TraceTest, FrequencyReadWithItsEchoAndReply) {
  // With the echo on, our own frame comes back as received bytes before the reply, so it is traced
  // in both directions: FE FE 1C E0 03 FD goes out and returns as 03E01CFEFE.
  rig.serial.echo = true;
  rig.serial.radio = [this](const std::vector<uint8_t>&) {
    rig.serial.inject({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01, 0xFD});
  };
  sendCommand(ctx, civ::kCmdReadFrequency);
  EXPECT_EQ(monitorText(),
            "------> Frequency Read\r\n"
            "----------> FEFE1CE003FD\r\n"
            "<------ 03E01CFEFE\r\n"
            "<------ 0145500000031CE0FEFE\r\n");
  // The frequency travels as decimal digit pairs, lowest pair first: 00 00 50 45 01 reads
  // backwards as 0145500000 Hz, which is 145.5 MHz.
  EXPECT_DOUBLE_EQ(ctx.radio.frequency, 145.5);
}

TEST_F(TraceTest, FrequencySetWithItsEchoAndAcknowledgement) {
  rig.serial.echo = true;
  rig.serial.radio = [this](const std::vector<uint8_t>&) {
    rig.serial.inject({0xFE, 0xFE, 0xE0, 0x1C, 0xFB, 0xFD});
  };
  // The added 0.0000003 MHz is 0.3 Hz, less than the last digit a frame can carry, so the data
  // must still be 00 00 50 45 01.
  sendCommand(ctx, civ::kCmdSetFrequency, civ::frequencyData(145.5 + 0.0000003, 0x1C));
  EXPECT_EQ(monitorText(),
            "------> Frequency Set\r\n"
            "----------> FEFE1CE0050000504501FD\r\n"
            "<------ 014550000005E01CFEFE\r\n"
            "<------ FB1CE0FEFE\r\n");
}

TEST_F(TraceTest, ReceivedTextOnRowTwoInTheColoursInEffect) {
  ctx.screen.locate(2, 1);
  ctx.screen.print(std::string(80, 'X'));
  ctx.screen.color(kCyan, kBlue);
  traceReceived(ctx, "0145500000031CE0FEFE");
  // The number in brackets counts characters, not bytes. The text takes 20 cells and the count 7,
  // and 17 blanks fill up to column 44, so that a shorter text wipes a longer one; column 45 keeps
  // its mark.
  EXPECT_EQ(ctx.screen.text(2, 1, 45), "0145500000031CE0FEFE ( 20 )" + std::string(17, ' ') + "X");
  for (int col = 1; col <= 44; ++col) {
    EXPECT_EQ(ctx.screen.at(2, col).fg, kCyan) << col;
    EXPECT_EQ(ctx.screen.at(2, col).bg, kBlue) << col;
  }
  EXPECT_EQ(monitorText(), "<------ 0145500000031CE0FEFE\r\n");
}

TEST_F(TraceTest, ALongReceivedTextIsCutAtTheRowsEndAndKeptWholeInTheFile) {
  ctx.screen.locate(3, 1);
  ctx.screen.print("COM STOPPED");
  const std::string text(200, 'A');
  traceReceived(ctx, text);
  // The text must not run on into row 3, where another message may stand. The file line has no
  // such limit and carries all 200 characters without a count.
  EXPECT_EQ(ctx.screen.text(2), std::string(80, 'A'));
  EXPECT_EQ(ctx.screen.text(3, 1, 11), "COM STOPPED");
  EXPECT_EQ(monitorText(), "<------ " + text + "\r\n");
}

TEST_F(TraceTest, SendAndReceptionTimesOnRowThree) {
  ctx.screen.locate(3, 1);
  ctx.screen.print(std::string(80, 'X'));
  showSendTime(ctx);
  const std::string time = timeText(ctx);
  ASSERT_EQ(time.size(), 8u);
  // The send time takes columns 1 to 8, and the blanks up to column 17 wipe the reception time of
  // the previous exchange.
  EXPECT_EQ(ctx.screen.text(3, 1, 18), time + std::string(9, ' ') + "X");
  EXPECT_EQ(ctx.screen.row(), 4);
  EXPECT_EQ(ctx.screen.col(), 1);
  showReceptionTime(ctx);
  // The reception time goes to columns 10 to 17 and leaves the send time before it as it was.
  EXPECT_EQ(ctx.screen.text(3, 1, 18), time + " " + time + "X");
}

// The time already on row 3 is left alone only when writing it again would change nothing.
TEST_F(TraceTest, ReceptionTimeAlreadyShownIsWrittenAgainWhereAnythingDiffers) {
  struct Case {
    const char* what;
    int fg;         // colours the time was shown in
    int cursorRow;  // where the cursor is then
    bool versionUnchanged;
  };
  const Case cases[] = {
      {"same text, colours and cursor", kYellow, 3, true},
      {"other colours", kCyan, 3, false},
      {"cursor elsewhere", kYellow, 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctx.screen.color(c.fg, kBlue);
    showReceptionTime(ctx);
    // Column 18 is where writing eight characters from column 10 leaves the cursor, so in the
    // first case a second write would change nothing at all.
    ctx.screen.locate(c.cursorRow, 18);
    ctx.screen.color(kYellow, kBlue);
    // The version is read after the cursor and colours are set, so a difference can only come from
    // the call that follows.
    const uint64_t version = ctx.screen.version();
    showReceptionTime(ctx);
    EXPECT_EQ(ctx.screen.version() == version, c.versionUnchanged);
    EXPECT_EQ(ctx.screen.text(3, 10, 8), timeText(ctx));
    EXPECT_EQ(ctx.screen.at(3, 10).fg, kYellow);
    EXPECT_EQ(ctx.screen.row(), 3);
    EXPECT_EQ(ctx.screen.col(), 18);
  }
}

TEST_F(TraceTest, NothingIsTracedWhileMonitoringIsOff) {
  // The file is still open, so it is this flag alone that keeps both directions out of the file
  // and off rows 2 and 3.
  ctx.session.monitorOn = false;
  ctx.screen.locate(2, 1);
  ctx.screen.print(std::string(44, 'X'));
  processFrame(ctx, "0145500000031CE0FEFE");
  sendCommand(ctx, civ::kCmdReadMode);
  EXPECT_EQ(monitorText(), "");
  EXPECT_EQ(ctx.screen.text(2, 1, 44), std::string(44, 'X'));
  EXPECT_EQ(ctx.screen.text(3, 1, 17), std::string(17, ' '));
}

TEST_F(TraceTest, WriteFailuresCarryTheirLocation) {
  // The failure number stays set for both calls, and the location tells which of the two writes
  // failed.
  rig.files.failNumber = 61;
  try {
    traceReceived(ctx, "FB1CE0FEFE");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 61);
    EXPECT_EQ(f.location, Location::kTraceReceived);
  }
  try {
    traceCommand(ctx, 0x03, std::vector<uint8_t>{0xFE, 0xFE, 0x1C, 0xE0, 0x03, 0xFD});
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.location, Location::kTraceCommand);
  }
}

}  // namespace
}  // namespace quillon
