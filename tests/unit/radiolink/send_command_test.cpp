#include "radiolink/send_command.hpp"

#include <gtest/gtest.h>

#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

class SendCommandTest : public ::testing::Test {
 protected:
  SendCommandTest() {
    rig.serial.open("/dev/null", Location::kOpenPort);
    rig.ctx.radio.address = 0x04;
  }
  Rig rig;
};

TEST_F(SendCommandTest, WritesTheFrameExactlyAsBuilt) {
  sendCommand(rig.ctx, 0x03);
  ASSERT_EQ(rig.serial.sent.size(), 1u);
  EXPECT_EQ(rig.serial.sent[0].bytes, (std::vector<uint8_t>{0xFE, 0xFE, 0x04, 0xE0, 0x03, 0xFD}));
  EXPECT_EQ(rig.ctx.lastFrame, rig.serial.sent[0].bytes);
}

TEST_F(SendCommandTest, PacingGrowsWithAbsorbedErrors) {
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
