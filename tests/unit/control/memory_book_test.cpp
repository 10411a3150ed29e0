/*
 * Captures the tuned frequency, the radio's mode and a typed description into the memory book, and
 * checks what each kind of answer does to it. The frequency is the one already held in the
 * context, while the mode is asked of the radio, which the fixture plays by answering command 04.
 * Entries 1 to 3 are filled beforehand, so 4 is the first free one.
 */
#include "control/memory_book.hpp"

#include "core/format.hpp"
#include "unit/control/control_fixture.hpp"

namespace quillon::test {
namespace {

class CaptureTest : public ControlTest {
 protected:
  CaptureTest() {
    setEdges(0.1, 450);
    ctx.radio.frequency = 145.12345;
    // The radio is in USB.
    rig.serial.radio = [this](const Bytes& frame) {
      if (frame[4] == 0x04) rig.serial.inject(reply(0x04, {0x01}));
    };
    for (int n = 1; n <= 3; ++n) setEntry(n, 1.0f + n, "AM", "old");
  }
};

TEST_F(CaptureTest, OffersTheFirstFreeEntryAndStoresFrequencyModeAndRadio) {
  std::string prompt;
  // The answers are typed in two timed steps so that each prompt can be read while it is on row
  // 24. The second step is set from within the first, since the description is asked only after
  // the number.
  rig.wait.after(1'000, [&] {
    prompt = rig.screen.text(24, 7, 64);
    rig.keys.type("\r");
    rig.wait.after(2'000'000'000, [&] {
      prompt += "|" + rig.screen.text(24, 7, 25);
      rig.keys.type("Calling \"channel\"\r");
    });
  });
  captureEntry(ctx);
  EXPECT_EQ(prompt,
            "Will store in program memory  4 (ENTER or enter memory number): |"
            "Input Freq. Description: ");
  const MemoryEntry& e = ctx.book.entries[4];
  // Entries hold a float, whose steps near 145 are 1/65536: 145.12345 becomes 145 + 8090/65536.
  EXPECT_EQ(e.frequency, 145.1234436f);
  EXPECT_EQ(e.mode, "USB");
  EXPECT_EQ(e.address, 0x1C);
  EXPECT_EQ(e.description, "Calling 'channel'");
  EXPECT_EQ(ctx.book.top, 4);
  EXPECT_TRUE(ctx.session.configChanged);
  EXPECT_EQ(commands(), (std::vector<Bytes>{{0x04}}));
  EXPECT_EQ(rig.screen.text(24, 1, 79), std::string(79, ' '));
}

TEST_F(CaptureTest, ATypedNumberOverwritesAndEmptyDescriptionsAreTheEndingKey) {
  rig.keys.type("2\r\r");
  captureEntry(ctx);
  EXPECT_EQ(ctx.book.entries[2].frequency, 145.1234436f);
  // An empty description is stored as the key that ended it, here Enter and below Esc.
  EXPECT_EQ(ctx.book.entries[2].description, "\r");
  EXPECT_EQ(ctx.book.entries[4].frequency, 0);
  // The top entry only rises: storing in 2 leaves it at 3, storing in 99 lifts it to 99.
  EXPECT_EQ(ctx.book.top, 3);

  rig.keys.type("99\r");
  rig.keys.type("\x1b");
  captureEntry(ctx);
  EXPECT_EQ(ctx.book.entries[99].description, "\x1b");
  EXPECT_EQ(ctx.book.top, 99);
}

TEST_F(CaptureTest, ZeroNegativeOrHugeNegativeKeepTheOfferedEntry) {
  for (const char* typed : {"0\r", "-7\r", "-1e9\r", "x\r"}) {
    SCOPED_TRACE(typed);
    // A frequency of 0 marks an entry as free. Without this the second round would be offered
    // entry 5, because the first one filled 4.
    ctx.book.entries[4].frequency = 0;
    rig.keys.type(std::string(typed) + "d\r");
    captureEntry(ctx);
    EXPECT_EQ(ctx.book.entries[4].frequency, 145.1234436f);
  }
}

TEST_F(CaptureTest, NumbersAboveTheBookTouchNothingAndBeep) {
  for (const char* typed : {"100\r", "32767\r", "1e9\r"}) {
    SCOPED_TRACE(typed);
    ctx.session.configChanged = false;
    rig.display.beeps = 0;
    const MemoryBook before = ctx.book;
    rig.keys.type(typed);
    captureEntry(ctx);
    EXPECT_EQ(beeps(), 1);
    EXPECT_FALSE(ctx.session.configChanged);
    // The number is refused before the radio is asked for its mode, so not even command 04 goes
    // out.
    EXPECT_TRUE(rig.serial.sent.empty());
    for (int n = 0; n < MemoryBook::kSlots; ++n) {
      EXPECT_EQ(ctx.book.entries[n].frequency, before.entries[n].frequency);
    }
  }
}

TEST_F(CaptureTest, AFullBookIsNeitherAskedNorTouched) {
  for (int n = 1; n <= 99; ++n) setEntry(n, 1.0f, "AM", "full");
  ctx.session.configChanged = false;
  // The version stands for everything drawn: if it has not moved, no prompt appeared.
  const uint64_t version = rig.screen.version();
  captureEntry(ctx);
  EXPECT_EQ(rig.screen.version(), version);
  EXPECT_TRUE(rig.serial.sent.empty());
  EXPECT_FALSE(ctx.session.configChanged);
}

TEST(StorableText, DoubleQuotesBecomeApostrophes) {
  EXPECT_EQ(storableText("say \"hi\""), "say 'hi'");
  EXPECT_EQ(storableText("plain"), "plain");
  EXPECT_EQ(storableText(""), "");
}

}  // namespace
}  // namespace quillon::test
