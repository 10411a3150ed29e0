/*
 * Runs the memory and VFO operations against a fake serial line and compares the exact commands
 * they send, in order. Each command is listed without its frame: the command byte, then its data,
 * with numbers as decimal digit pairs and frequencies lowest pair first. Operations that change
 * what the radio is tuned to end by reading frequency and mode back with 03 and 04. The VFO tests
 * also play the radio, which reports a frequency unasked in the middle of the copy.
 */
#include "control/memory_ops.hpp"

#include "control_fixture.hpp"
#include "radiolink/band_edges.hpp"

namespace quillon::test {
namespace {

class MemoryOpsTest : public ControlTest {};

TEST_F(MemoryOpsTest, ChannelPromptSelectsTheTypedChannelWrappedAndHeldIn16Bits) {
  // The number is rounded, held in 16 bits and then wrapped into 1 to 12: above 12 gives 1, below
  // 1 gives 12. 65539 tells holding from cutting off, since its low 16 bits would be 3 but channel
  // 1 is sent. Channel 12 goes out as 0x12, two decimal digits in one byte.
  const std::pair<const char*, uint8_t> cases[] = {
      {"3\r", 0x03},    {"10\r", 0x10},    {"13\r", 0x01},    {"\r", 0x12},       {"\x1b", 0x12},
      {"x\r", 0x12},    {"-5\r", 0x12},    {"2.5\r", 0x02},   {"11.5\r", 0x12},   {"1e9\r", 0x01},
      {"-1e9\r", 0x12}, {"65539\r", 0x01}, {"1e999\r", 0x01}, {"-1e999\r", 0x12},
  };
  for (const auto& [answer, channel] : cases) {
    SCOPED_TRACE(testing::PrintToString(answer));
    rig.serial.sent.clear();
    rig.keys.type(answer);
    // Looks at the prompt while it waits for the answer, because it is blanked again before the
    // call returns.
    rig.wait.after(1'000,
                   [this] { EXPECT_EQ(rig.screen.text(23, 29, 21), "Input Memory Number: "); });
    memoryChannelPrompt(ctx);
    EXPECT_EQ(commands(), (std::vector<Bytes>{{0x08, channel}, {0x03}, {0x04}}));
    EXPECT_EQ(rig.screen.text(23, 29, 31), std::string(31, ' '));
  }
}

TEST_F(MemoryOpsTest, OneKeyItems) {
  memoryMode(ctx);
  memoryWrite(ctx);
  memoryToVfo(ctx);
  memoryClear(ctx);
  readOffset(ctx);
  EXPECT_EQ(
      commands(),
      (std::vector<Bytes>{{0x08}, {0x03}, {0x04}, {0x09}, {0x0A}, {0x03}, {0x04}, {0x0B}, {0x0C}}));
  EXPECT_EQ(rig.screen.text(2, 74, 5), "-----");
}

TEST_F(MemoryOpsTest, SetTrMemoriesWritesTheStoredEntriesOfTheFirstTwelve) {
  setEdges(0.1, 30);
  setEntry(1, 14.2f, "USB");
  setEntry(3, 7.05f, "LSB");
  setEntry(13, 10.0f, "AM");  // beyond the radio's twelve channels
  SCOPED_TRACE("entries 1 and 3");
  setTrMemories(ctx);
  // Each stored entry takes four steps: select the channel, set the frequency, set the mode, write
  // with 09. Channel 2 is empty and gets no command at all. The closing 07 returns to the VFO
  // before the read back.
  const std::vector<Bytes> expected{
      {0x08},
      {0x08, 0x01},
      {0x05, 0x00, 0x00, 0x20, 0x14, 0x00},
      {0x06, 0x01},
      {0x09},
      {0x08, 0x03},
      {0x05, 0x00, 0x00, 0x05, 0x07, 0x00},
      {0x06, 0x00},
      {0x09},
      {0x07},
      {0x03},
      {0x04},
  };
  EXPECT_EQ(commands(), expected);
  // The last channel written stays as the current one.
  EXPECT_EQ(ctx.radio.memoryChannel, 3);
  EXPECT_EQ(rig.screen.text(2, 74, 5), "-----");
}

TEST_F(MemoryOpsTest, SetTrMemoriesSendsNoModeForABlankModeName) {
  setEdges(0.1, 30);
  // With a blank mode name the 06 step drops out and the frequency is written alone.
  setEntry(12, 21.5f, "  ");
  setTrMemories(ctx);
  const std::vector<Bytes> expected{
      {0x08}, {0x08, 0x12}, {0x05, 0x00, 0x00, 0x50, 0x21, 0x00}, {0x09}, {0x07}, {0x03}, {0x04},
  };
  EXPECT_EQ(commands(), expected);
}

TEST_F(MemoryOpsTest, SetTrMemoriesWithNothingStoredKeepsTheChannel) {
  ctx.radio.memoryChannel = 5;
  setTrMemories(ctx);
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x08}, {0x07}, {0x03}, {0x04}}));
  EXPECT_EQ(ctx.radio.memoryChannel, 5);
}

// A radio with VFO A on 7.050 MHz LSB and VFO B on 14.2 MHz USB, which reports VFO B's frequency
// as soon as it is selected.
class CopyVfoTest : public MemoryOpsTest {
 protected:
  CopyVfoTest() {
    setEdges(0.1, 30);
    rig.serial.echo = true;
    rig.serial.radio = [this](const Bytes& frame) {
      const uint8_t command = frame[4];
      const bool hasData = frame.size() > 6;
      // A frame without data is 6 bytes long: four of header, the command and the closing FD. Only
      // a longer one names a VFO in byte 5; a bare 07 leaves the choice as it is.
      if (command == 0x07 && hasData) onB = frame[5] == 0x01;
      if (command == 0x07 && onB) {
        // Sent to address 00, unasked, between the selection of VFO B and the setting of its
        // frequency. A copy that took the frequency from the context at that point would write B's
        // own 14.2 MHz back to it.
        rig.serial.inject({0xFE, 0xFE, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x20, 0x14, 0x00, 0xFD});
      }
      if (command == 0x03) {
        rig.serial.inject(reply(
            0x03, onB ? Bytes{0x00, 0x00, 0x20, 0x14, 0x00} : Bytes{0x00, 0x00, 0x05, 0x07, 0x00}));
      }
      if (command == 0x04) rig.serial.inject(reply(0x04, {onB ? uint8_t{0x01} : uint8_t{0x00}}));
    };
  }
  bool onB = false;
};

TEST_F(CopyVfoTest, CopiesFrequencyAndModeOfVfoAToVfoB) {
  // A stale value that neither VFO has, so the 7.05 MHz sent can only come from reading VFO A.
  ctx.radio.frequency = 3.5;
  copyVfoAToB(ctx);
  const std::vector<Bytes> expected{
      {0x07, 0x00}, {0x03},       {0x04}, {0x07, 0x01}, {0x05, 0x00, 0x00, 0x05, 0x07, 0x00},
      {0x06, 0x00}, {0x07, 0x00}, {0x03}, {0x04},
  };
  EXPECT_EQ(commands(), expected);
  EXPECT_NEAR(ctx.radio.frequency, 7.05, 1e-6);
}

// An IC-705 with VFO A on 435 MHz FM and VFO B on 14.2 MHz USB, which reports VFO B's frequency
// as soon as it is selected: that report takes the edges to HF before VFO A's frequency is sent.
TEST_F(MemoryOpsTest, CopyingAVfoInAnotherOfTheRadiosRangesTunesThere) {
  constexpr uint8_t kIc705 = 0xA4;
  useAddress(kIc705);
  // Neither the starting edges nor those after VFO B's report hold 435 MHz. The copy has to move
  // to the radio's 400 to 470 MHz range instead of wrapping at an edge with a beep.
  takeRadioEdges(ctx.radio, 0.03, 200);
  const Bytes vfoA{0x00, 0x00, 0x00, 0x35, 0x04};
  const Bytes vfoB{0x00, 0x00, 0x20, 0x14, 0x00};
  // Sent to every controller on the bus.
  const Bytes vfoBBroadcast{0xFE, 0xFE, 0x00, kIc705, 0x00, 0x00, 0x00, 0x20, 0x14, 0x00, 0xFD};
  bool onB = false;
  rig.serial.radio = [&](const Bytes& frame) {
    const uint8_t command = frame[4];
    if (command == 0x07 && frame.size() > 6) onB = frame[5] == 0x01;
    if (command == 0x07 && onB) rig.serial.inject(vfoBBroadcast);
    if (command == 0x03) rig.serial.inject(reply(0x03, onB ? vfoB : vfoA));
    if (command == 0x04) rig.serial.inject(reply(0x04, {onB ? uint8_t{0x01} : uint8_t{0x05}}));
  };
  ctx.radio.frequency = 14.2;
  copyVfoAToB(ctx);
  const auto sent = commands();
  // The checks below index into the list, so a wrong count stops the test here. Entry 4 is the
  // frequency set for VFO B and entry 5 its mode.
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent[4], (Bytes{0x05, 0x00, 0x00, 0x00, 0x35, 0x04}));
  EXPECT_EQ(sent[5], (Bytes{0x06, 0x05}));
  EXPECT_EQ(beeps(), 0);
}

}  // namespace
}  // namespace quillon::test
