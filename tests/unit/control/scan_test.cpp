/*
 * Runs the program memory scan against a simulated radio, keyboard and clock. The fixture stores
 * three entries and schedules keystrokes at seconds counted from the start of the test, so keys
 * must be scheduled before the scan is called. scanProgramMemory then returns when a scheduled Esc
 * ends it or the list is empty, and the checks read the recorded frames and their send times.
 */
#include "control/scan.hpp"

#include "control_fixture.hpp"

namespace quillon::test {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
// The five bytes after the command hold the frequency in Hz as pairs of decimal digits, lowest
// pair first: 00 00 10 14 00 reads backwards as 00 14 10 00 00, or 14,100,000 Hz.
const Bytes kEntry3{0x05, 0x00, 0x00, 0x10, 0x14, 0x00};  // 14.1 MHz
const Bytes kEntry5{0x05, 0x00, 0x00, 0x00, 0x21, 0x00};  // 21.0 MHz
const Bytes kEntry7{0x05, 0x00, 0x00, 0x05, 0x07, 0x00};  // 7.05 MHz

class ScanTest : public ControlTest {
 protected:
  ScanTest() {
    setEdges(0.1, 30);
    setEntry(3, 14.1f, "USB");
    setEntry(5, 21.0f, "CW");
    setEntry(7, 7.05f, "LSB");
    start = rig.mono.now;
    // Ends any scan that a fault would keep running.
    at(120, "\x1b");
  }
  void scanList(std::initializer_list<int16_t> entries) {
    int i = 0;
    // Positions count from 1, so {3, 7} fills positions 1 and 2 and leaves position 0 alone.
    for (int16_t e : entries) ctx.scan.positions[++i] = e;
    ctx.scan.count = static_cast<int16_t>(i);
  }
  void at(double seconds, std::string keys) {
    rig.wait.at(start + static_cast<int64_t>(seconds * kSecond),
                [this, keys] { rig.keys.type(keys); });
  }
  // The Frequency Set frames sent, and when.
  std::vector<Bytes> tuned() const {
    std::vector<Bytes> out;
    for (const Bytes& c : commands()) {
      if (c[0] == 0x05) out.push_back(c);
    }
    return out;
  }
  int64_t sentAt(const Bytes& command, int occurrence = 0) const {
    for (const SentFrame& f : rig.serial.sent) {
      // Drops the four leading bytes and the closing one to compare the bare command. The
      // occurrence counts down only on a match, because && stops at a false left operand.
      if (Bytes(f.bytes.begin() + 4, f.bytes.end() - 1) == command && occurrence-- == 0) {
        return f.atNs - start;
      }
    }
    return -1;
  }
  int64_t start;
};

TEST_F(ScanTest, VisitsTheListInOrderAndStartsAgainUntilEsc) {
  ctx.scan.delaySeconds = 2;
  scanList({3, 7, 3});
  std::string prompt;
  // The prompt has to be copied while the scan runs, since its row is blank again once the call
  // returns.
  rig.wait.at(start + kSecond, [&] { prompt = rig.screen.text(23, 1, 50); });
  at(9, "\x1b");  // during the dwell on the first entry of the second pass
  scanProgramMemory(ctx);
  EXPECT_EQ(prompt, "Press ESC to end Scan, any key to pause/start scan");
  EXPECT_EQ(tuned(), (std::vector<Bytes>{kEntry3, kEntry7, kEntry3, kEntry3}));
  const std::vector<Bytes> firstVisit{kEntry3, {0x06, 0x01}, kEntry7, {0x06, 0x00}};
  const auto all = commands();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(std::vector<Bytes>(all.begin(), all.begin() + 4), firstVisit);
  // Each entry is dwelt on for the delay after its frames.
  EXPECT_GE(sentAt(kEntry7) - sentAt({0x06, 0x01}), 2 * kSecond);
  EXPECT_EQ(rig.screen.text(23, 1, 50), std::string(50, ' '));
}

TEST_F(ScanTest, AnyKeyPausesAndTheNextKeyResumesAtTheSamePosition) {
  scanList({3, 7});
  // Its bytes begin with the Esc byte, yet it must pause like any other key and not end the scan.
  at(1, "\x1b[2~");  // Insert, an extended key that is bound to nothing
  at(10, "r");
  at(11, "\x1b");
  scanProgramMemory(ctx);
  EXPECT_EQ(tuned(), (std::vector<Bytes>{kEntry3, kEntry7}));
  EXPECT_GE(sentAt(kEntry7), 10 * kSecond);
}

TEST_F(ScanTest, EscThatResumesAMiddlePositionDoesNotEndTheScan) {
  scanList({3, 7, 5});
  at(1, "p");
  at(5, "\x1b");  // resumes at position 2
  at(9, "\x1b");  // during the dwell on position 3: ends at the next position
  scanProgramMemory(ctx);
  EXPECT_EQ(tuned(), (std::vector<Bytes>{kEntry3, kEntry7, kEntry5}));
  EXPECT_GE(sentAt(kEntry7), 5 * kSecond);
}

TEST_F(ScanTest, EscThatResumesTheLastPositionEndsAfterItsDwell) {
  scanList({3, 7});
  at(1, "p");
  // Resumes the last position, and the list is then not started again. The 10 s limit below shows
  // that the end did not wait for the fixture's Esc at 120 s.
  at(5, "\x1b");
  scanProgramMemory(ctx);
  EXPECT_EQ(tuned(), (std::vector<Bytes>{kEntry3, kEntry7}));
  const int64_t ended = rig.mono.now - start;
  EXPECT_GE(ended - sentAt({0x06, 0x00}), 2 * kSecond);
  EXPECT_LT(ended, 10 * kSecond);
}

TEST_F(ScanTest, ZeroDelayVisitsAtTheRateOfTheFrames) {
  // A radio that acknowledges each frame within the pacing wait.
  rig.serial.radio = [this](const Bytes&) { rig.serial.inject(reply(0xFB, {})); };
  ctx.scan.delaySeconds = 0;
  scanList({3, 7});
  at(2, "\x1b");
  scanProgramMemory(ctx);
  const auto frames = tuned();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[2], kEntry3);
  EXPECT_LT(sentAt(kEntry7) - sentAt(kEntry3), kSecond / 2);
}

TEST_F(ScanTest, EmptyListEndsAtOnce) {
  ctx.scan.count = 0;
  ctx.scan.positions[1] = 3;
  rig.screen.locate(23, 1);
  rig.screen.print(std::string(60, 'x'));
  scanProgramMemory(ctx);
  EXPECT_TRUE(rig.serial.sent.empty());
  EXPECT_EQ(rig.mono.now, start);
  EXPECT_EQ(rig.screen.text(23, 1, 60), std::string(50, ' ') + std::string(10, 'x'));
}

TEST_F(ScanTest, PositionsNamingNoStoredEntryArePassedOverAndIdleUntilEsc) {
  setEntry(4, 0);
  // Entry 4 has a zero frequency and entry 99 is not set here. With nothing to send, the scan must
  // still wait between passes, or simulated time would never reach the Esc at 3 s.
  scanList({0, 4, 100, -3, 99});
  at(3, "\x1b");
  scanProgramMemory(ctx);
  EXPECT_TRUE(rig.serial.sent.empty());
  EXPECT_LT(rig.mono.now - start, 4 * kSecond);

  rig.serial.sent.clear();
  scanList({0, 3, 100});
  at(5, "\x1b");
  scanProgramMemory(ctx);
  ASSERT_FALSE(tuned().empty());
  EXPECT_EQ(tuned().front(), kEntry3);
}

TEST_F(ScanTest, AnOversizedCountReadsNoFurtherThanTheList) {
  ctx.scan.delaySeconds = 0;
  ctx.scan.count = 30000;
  // The count claims far more positions than this, so the scan has to stop by its own limit and
  // still visit position 99.
  ctx.scan.positions[99] = 7;
  at(2, "\x1b");
  scanProgramMemory(ctx);
  ASSERT_FALSE(tuned().empty());
  EXPECT_EQ(tuned().front(), kEntry7);
}

TEST_F(ScanTest, HardwareScanToggles) {
  toggleHardwareScan(ctx);
  EXPECT_TRUE(ctx.session.hardwareScanOn);
  toggleHardwareScan(ctx);
  EXPECT_FALSE(ctx.session.hardwareScanOn);
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x0E, 0x01}, {0x0E, 0x00}}));
}

}  // namespace
}  // namespace quillon::test
