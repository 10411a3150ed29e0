#include "radiolink/send_command.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "radiolink/reception.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

class SendCommandTest : public ::testing::Test {
 protected:
  SendCommandTest() {
    rig.serial.open("/dev/null", Location::kOpenPort);
    rig.ctx.radio.address = 0x04;
    rig.ctx.events().bind(kSerialSource, [this] { onSerialData(rig.ctx); });
  }
  // The radio answers each frame with FB this long after it was written.
  void acknowledgeAfter(int64_t ns) {
    rig.serial.radio = [this, ns](const std::vector<uint8_t>&) {
      rig.wait.after(ns, [this] { rig.serial.inject({0xFE, 0xFE, 0xE0, 0x04, 0xFB, 0xFD}); });
    };
  }
  int64_t gapBetweenFrames(size_t second) const {
    return rig.serial.sent[second].atNs - rig.serial.sent[second - 1].atNs;
  }
  Rig rig;
};

// 1200 baud: a byte takes 8.33 ms.
constexpr int64_t kByteNs = 8'333'333;
constexpr int64_t kMs = 1'000'000;

// Listen before talk: a frame does not start while the radio's bytes are on the line or while
// the reply the last frame asked for can still come; the pacing wait stays the least wait.
TEST_F(SendCommandTest, AFrameWaitsForTheLineAndForTheReplyStillDue) {
  const int64_t pacingMax = tickStartNs(4) - tickStartNs(0) + 1;
  const int64_t pacingMin = tickStartNs(3) - tickStartNs(0);
  struct Case {
    const char* what;
    std::function<void()> radio;  // set up before the first frame
    int64_t atLeast, atMost;      // the second frame after the first
  };
  const Case cases[] = {
      {"an answer within the pacing wait", [&] { acknowledgeAfter(60 * kMs); }, pacingMin,
       pacingMax},
      // A band-edge reply that ends past the pacing wait: 17 bytes from 150 ms on, then the
      // line's quiet of three byte times.
      {"a reply that outlasts the pacing wait",
       [&] {
         rig.serial.radio = [&](const std::vector<uint8_t>&) {
           for (int i = 0; i < 17; ++i) {
             rig.wait.after(150 * kMs + i * kByteNs, [&, i] {
               rig.serial.inject({static_cast<uint8_t>(i < 2     ? 0xFE
                                                       : i == 2  ? 0xE0
                                                       : i == 3  ? 0x04
                                                       : i == 16 ? 0xFD
                                                                 : 0x00)});
             });
           }
           rig.serial.radio = nullptr;
         };
       },
       150 * kMs + 16 * kByteNs + 3 * kByteNs, 150 * kMs + 16 * kByteNs + 3 * kByteNs + 2 * kMs},
      // No answer: the reply could come until the request's and the reply's bytes have been on
      // the line (the IC-735's frequency reply is ten bytes) and the radio has turned round.
      {"no answer", [] {}, (6 + 10) * kByteNs + 150 * kMs, (6 + 10) * kByteNs + 150 * kMs + kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.serial.sent.clear();
    rig.ctx.radio.replyAwaited = false;
    rig.ctx.radio.lastByteHeardNs.reset();
    c.radio();
    sendCommand(rig.ctx, 0x03);
    rig.serial.radio = nullptr;
    sendCommand(rig.ctx, 0x04);
    ASSERT_EQ(rig.serial.sent.size(), 2u);
    EXPECT_GE(gapBetweenFrames(1), c.atLeast);
    EXPECT_LE(gapBetweenFrames(1), c.atMost);
  }
}

TEST_F(SendCommandTest, AFrameDoesNotStartWhileTheRadioIsSending) {
  // The radio's transceive report, a byte every 8.33 ms from now on; the command comes with
  // its third byte.
  const std::vector<uint8_t> report = {0xFE, 0xFE, 0x00, 0x04, 0x00, 0x00, 0x00, 0x20, 0x14, 0xFD};
  const int64_t start = rig.mono.now;
  for (size_t i = 0; i < report.size(); ++i) {
    rig.wait.after(static_cast<int64_t>(i) * kByteNs, [&, i] { rig.serial.inject({report[i]}); });
  }
  rig.ctx.events().set(kSerialSource, SourceState::kOn);
  rig.wait.after(2 * kByteNs + kMs, [&] { sendCommand(rig.ctx, 0x03); });
  rig.waits.waitSeconds(1);
  ASSERT_EQ(rig.serial.sent.size(), 1u);
  // Not before the report's last byte and three byte times of quiet after it.
  EXPECT_GE(rig.serial.sent[0].atNs - start, 9 * kByteNs + 3 * kByteNs);
  EXPECT_LE(rig.serial.sent[0].atNs - start, 9 * kByteNs + 3 * kByteNs + 2 * kMs);
}

TEST_F(SendCommandTest, WritesTheFrameExactlyAsBuilt) {
  sendCommand(rig.ctx, 0x03);
  ASSERT_EQ(rig.serial.sent.size(), 1u);
  EXPECT_EQ(rig.serial.sent[0].bytes, (std::vector<uint8_t>{0xFE, 0xFE, 0x04, 0xE0, 0x03, 0xFD}));
  EXPECT_EQ(rig.ctx.lastFrame, rig.serial.sent[0].bytes);
}

TEST_F(SendCommandTest, PacingGrowsWithAbsorbedErrors) {
  acknowledgeAfter(50'000'000);
  for (int pacing : {0, 3}) {
    rig.serial.sent.clear();
    rig.ctx.session.pacingCount = pacing;
    sendCommand(rig.ctx, 0x03);
    sendCommand(rig.ctx, 0x04);
    const int64_t gap = rig.serial.sent[1].atNs - rig.serial.sent[0].atNs;
    EXPECT_GE(gap, tickStartNs(pacing + 3) - tickStartNs(0)) << pacing;
    EXPECT_LE(gap, tickStartNs(pacing + 4) - tickStartNs(0) + 1) << pacing;
  }
}

// The reply comes 50 ms after the write, inside the pause. Reception starts out held, so the call
// itself has to switch it on for the handler to run, and it stays on afterwards.
TEST_F(SendCommandTest, RepliesArrivingInTheWaitAreServedAndReceptionEndsOn) {
  int served = 0;
  rig.ctx.events().bind(kSerialSource, [&] { ++served; });
  rig.ctx.events().set(kSerialSource, SourceState::kHeld);  // as the "k" toggle leaves it
  rig.serial.radio = [&](const std::vector<uint8_t>&) {
    rig.wait.after(50'000'000, [&] { rig.serial.inject({0xFE, 0xFE, 0xE0, 0x04, 0xFB, 0xFD}); });
  };
  sendCommand(rig.ctx, 0x05, {0x00, 0x00, 0x20, 0x14});
  EXPECT_EQ(served, 1);
  EXPECT_EQ(rig.ctx.events().state(kSerialSource), SourceState::kOn);
}

// The failure keeps its number and the place of the write.
TEST_F(SendCommandTest, AFailedWriteReachesTheCaller) {
  rig.serial.writeFailure = 57;
  try {
    sendCommand(rig.ctx, 0x03);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 57);
    EXPECT_EQ(f.location, Location::kSendWrite);
  }
}

}  // namespace
}  // namespace quillon
