// Bytes that arrive a few at a time, as a 1200-baud line brings them, are taken between two waits
// without returning to the waiting point's caller while they only add to the frame arriving. What
// the frames do must not depend on that: these tests deliver the same bytes spread over many
// wake-ups and in one read, and compare.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "radiolink/band_edges.hpp"
#include "radiolink/bus_turn.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/reception.hpp"
#include "unit/core/fake_platform.hpp"
#include "unit/radiolink/radio_rig.hpp"
#include "unit/radiolink/radiolink_helpers.hpp"

namespace quillon {
namespace {

using test::bytes;

constexpr uint8_t kRadio = 0x1C;
constexpr int64_t kByteNs = 8'333'333;  // one byte at 1200 baud
constexpr int64_t kMs = 1'000'000;

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A transceive broadcast of the frequency, or our own frame's reply, from the radio.
std::vector<uint8_t> frequencyFrame(double mhz, uint8_t to = civ::kBroadcast) {
  std::vector<uint8_t> frame = bytes({0xFE, 0xFE, to, kRadio, to == civ::kBroadcast ? 0x00 : 0x03});
  for (uint8_t b : civ::frequencyData(mhz + 0.0000003, kRadio)) frame.push_back(b);
  frame.push_back(civ::kEnd);
  return frame;
}

std::vector<uint8_t> noise(size_t n) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(0x11 + i % 0xE0));
  return out;
}

struct Listener {
  explicit Listener(bool monitorOn) {
    test::listenToRadio(rig, kRadio);
    ctx.screen.color(kYellow, kBlue);
    ctx.radio.lowerEdge = 0;
    openBandEdges(ctx.radio);
    if (monitorOn) {
      ctx.monitorFile = rig.files.openAppend("MONITOR.QLN", Location::kMonitorOpen);
      ctx.session.monitorOn = true;
    }
  }
  std::string screenText() const {
    std::string all;
    for (int row = 1; row <= ScreenBuffer::kRows; ++row) all += rig.screen.text(row) + "\n";
    return all;
  }
  test::Rig rig;
  Context& ctx = rig.ctx;
};

struct SplitCase {
  const char* name;
  std::vector<uint8_t> stream;
};

class SplitOverWakeUps : public ::testing::TestWithParam<std::tuple<SplitCase, size_t, bool>> {};

TEST_P(SplitOverWakeUps, FramesAreDecodedTracedAndDrawnAsFromOneRead) {
  const auto& [c, perWake, monitorOn] = GetParam();
  Listener spread(monitorOn), whole(monitorOn);

  // The stream a few bytes a wake-up, a byte time apart; the caller counts its returns.
  const int64_t start = spread.rig.mono.now;
  int64_t last = start;
  for (size_t at = 0; at < c.stream.size(); at += perWake) {
    last = start + static_cast<int64_t>(at / perWake + 1) * kByteNs;
    const std::vector<uint8_t> part(
        c.stream.begin() + static_cast<std::ptrdiff_t>(at),
        c.stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + perWake, c.stream.size())));
    spread.rig.wait.at(last, [&spread, part] { spread.rig.serial.inject(part); });
  }
  // The last byte's moment begins a new second: the time of reception shown is its wake-up's.
  spread.rig.wall.monoOrigin = whole.rig.wall.monoOrigin = last - 1'000'000'000;
  int returns = 0;
  spread.rig.waits.waitUntil(last + kMs, [&] {
    ++returns;
    return false;
  });

  // The same stream at once, read at the moment the last byte came.
  whole.rig.mono.now = last;
  whole.rig.serial.inject(c.stream);
  whole.rig.waits.pollKey();

  EXPECT_EQ(spread.screenText(), whole.screenText());
  EXPECT_EQ(spread.rig.files.contents["MONITOR.QLN"], whole.rig.files.contents["MONITOR.QLN"]);
  const RadioState &a = spread.ctx.radio, &b = whole.ctx.radio;
  EXPECT_EQ(a.receivedText, b.receivedText);
  EXPECT_EQ(a.collectedSinceJam, b.collectedSinceJam);
  EXPECT_DOUBLE_EQ(a.frequency, b.frequency);
  EXPECT_EQ(a.lastByteHeardNs, std::optional<int64_t>(last));
  // The terminal shows what the last wake-up drew, though it did not return to the caller.
  EXPECT_EQ(spread.rig.display.presentedVersion, spread.rig.screen.version());

  // Only the wake-ups whose bytes end a frame or jam it reach the caller, and the deadline; the
  // caller looks twice after each (once more without waiting).
  size_t servedBytes = 0;
  for (const uint8_t x : c.stream) servedBytes += x == civ::kEnd || x == civ::kJam;
  if (perWake == 1) {
    EXPECT_LE(returns, 2 * (static_cast<int>(servedBytes) + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SplitOverWakeUps,
    ::testing::Combine(
        ::testing::Values(
            SplitCase{"one broadcast", frequencyFrame(145.5)},
            SplitCase{"three broadcasts",
                      frequencyFrame(14.2) + frequencyFrame(14.21) + frequencyFrame(14.22)},
            SplitCase{"noise before the preamble", bytes({0x33, 0x44}) + frequencyFrame(7.1)},
            // Another station heard the frame garbled: no value is taken from it.
            SplitCase{"a jam inside the frame", bytes({0xFE, 0xFE, 0x00, kRadio, civ::kJam, 0x00,
                                                       0x00, 0x00, 0x10, 0x07, 0x00, civ::kEnd}) +
                                                    frequencyFrame(3.5)},
            // Over the received text's limit: its oldest characters go, the frame still counts.
            SplitCase{"a long run without an end byte", noise(300) + frequencyFrame(21.3)},
            SplitCase{"a frame left unfinished", frequencyFrame(18.1) + bytes({0xFE, 0xFE, 0x00})}),
        ::testing::Values(size_t{1}, size_t{4}), ::testing::Bool()),
    [](const auto& info) {
      std::string name = std::get<0>(info.param).name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name + "_" + std::to_string(std::get<1>(info.param)) + "_a_wake" +
             (std::get<2>(info.param) ? "_monitored" : "");
    });

// Whatever else falls due while a frame is arriving byte by byte is served at its moment, and
// the frame's bytes before and after it still make the frame.
TEST(QuietReception, WhatFallsDueMidFrameIsServedAtOnce) {
  enum class Due { kKey, kTimer, kDeadline };
  for (const Due due : {Due::kKey, Due::kTimer, Due::kDeadline}) {
    SCOPED_TRACE(static_cast<int>(due));
    Listener l(false);
    test::Rig& rig = l.rig;
    const std::vector<uint8_t> frame = frequencyFrame(145.5);
    const int64_t start = rig.mono.now;
    for (size_t i = 0; i < frame.size(); ++i) {
      rig.wait.at(start + static_cast<int64_t>(i + 1) * kByteNs,
                  [&rig, b = frame[i]] { rig.serial.inject({b}); });
    }
    // With the sixth byte, in the same wake-up.
    const int64_t when = start + 6 * kByteNs;
    std::optional<int64_t> servedAt;
    switch (due) {
      case Due::kKey:
        rig.wait.at(when, [&rig] { rig.keys.type("x"); });
        EXPECT_EQ(rig.waits.waitKey().ch, 'x');
        servedAt = rig.mono.now;
        break;
      case Due::kTimer:
        // Switched on a period before it falls due.
        rig.mono.now = when - WaitingPoints::kTimerPeriodNs;
        rig.waits.setTimer(SourceState::kOn);
        rig.mono.now = start;
        l.ctx.events().bind(kTimerSource, [&] { servedAt = rig.mono.now; });
        rig.waits.waitUntil(when + kMs, [&] { return servedAt.has_value(); });
        break;
      case Due::kDeadline:
        rig.waits.waitUntil(when, [] { return false; });
        servedAt = rig.mono.now;
        break;
    }
    EXPECT_EQ(servedAt, std::optional<int64_t>(when));
    EXPECT_EQ(l.ctx.radio.receivedText, test::receivedTextOf({frame.begin(), frame.begin() + 6}));
    rig.waits.waitSeconds(1);
    EXPECT_DOUBLE_EQ(l.ctx.radio.frequency, 145.5);
  }
}

// A whole-line input serves nothing while the line is typed: the frame's bytes wait in the port,
// and the time of reception does not take the cursor away from the echo.
TEST(QuietReception, AWholeLineInputLeavesTheBytesInThePortUntilTheLineIsIn) {
  Listener l(true);
  test::Rig& rig = l.rig;
  const std::vector<uint8_t> frame = frequencyFrame(145.5);
  const int64_t start = rig.mono.now;
  for (size_t i = 0; i < 6; ++i) {
    rig.wait.at(start + static_cast<int64_t>(i + 1) * kByteNs,
                [&rig, b = frame[i]] { rig.serial.inject({b}); });
  }
  std::string takenWhileTyping;
  int rowWhileTyping = 0;
  rig.wait.at(start + 7 * kByteNs, [&] {
    takenWhileTyping = l.ctx.radio.receivedText;
    rowWhileTyping = rig.screen.row();
    rig.keys.type("7\r");
  });
  rig.screen.locate(20, 5);
  EXPECT_EQ(rig.waits.readAnswer(5), "7");
  EXPECT_EQ(takenWhileTyping, "");
  EXPECT_EQ(rowWhileTyping, 20);
  // Served once the answer is in.
  EXPECT_EQ(l.ctx.radio.receivedText, test::receivedTextOf({frame.begin(), frame.begin() + 6}));
}

// Listen before talk: a frame of ours waits for a few byte times of silence after the radio's
// last byte, however many wake-ups brought the bytes before it.
TEST(QuietReception, ATurnWaitsForSilenceAfterTheLastByteHeard) {
  Listener l(false);
  test::Rig& rig = l.rig;
  const int64_t start = rig.mono.now;
  const std::vector<uint8_t> unfinished = noise(12);
  for (size_t i = 0; i < unfinished.size(); ++i) {
    rig.wait.at(start + static_cast<int64_t>(i + 1) * kByteNs,
                [&rig, b = unfinished[i]] { rig.serial.inject({b}); });
  }
  rig.serial.inject({0x22});
  rig.waits.pollKey();  // the line is busy from the start
  waitForTurn(l.ctx);
  const int64_t lastByte = start + 12 * kByteNs;
  EXPECT_EQ(l.ctx.radio.lastByteHeardNs, std::optional<int64_t>(lastByte));
  EXPECT_GE(rig.mono.now, lastByte + kQuietByteTimes * kByteNs);
  EXPECT_LT(rig.mono.now, lastByte + (kQuietByteTimes + 1) * kByteNs);
}

// A reply awaited and our own frame's echo are compared as their bytes come: the wait for the
// reply ends with the reply's end byte.
TEST(QuietReception, AReplyAwaitedEndsItsWaitWithItsEndByte) {
  Listener l(false);
  test::Rig& rig = l.rig;
  expectReply(l.ctx, civ::kCmdReadFrequency, 6);
  const std::vector<uint8_t> reply = frequencyFrame(28.4, civ::kController);
  const int64_t start = rig.mono.now;
  for (size_t i = 0; i < reply.size(); ++i) {
    rig.wait.at(start + static_cast<int64_t>(i + 1) * kByteNs,
                [&rig, b = reply[i]] { rig.serial.inject({b}); });
  }
  waitForReply(l.ctx);
  EXPECT_FALSE(l.ctx.radio.replyAwaited);
  EXPECT_EQ(rig.mono.now, start + static_cast<int64_t>(reply.size()) * kByteNs);
  EXPECT_DOUBLE_EQ(l.ctx.radio.frequency, 28.4);
}

}  // namespace
}  // namespace quillon
