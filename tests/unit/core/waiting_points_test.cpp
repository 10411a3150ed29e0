#include "core/waiting_points.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

constexpr int64_t kMs = 1'000'000;

TEST(TickClock, TicksAreOneEighteenPointTwoOfASecond) {
  EXPECT_EQ(tickAt(0), 0);
  EXPECT_EQ(tickAt(1'000'000'000), 18);
  EXPECT_EQ(tickAt(10'000'000'000), 182);
  for (int64_t k : {1, 17, 18, 1000, 123456}) {
    EXPECT_EQ(tickAt(tickStartNs(k)), k);
    EXPECT_EQ(tickAt(tickStartNs(k) - 1), k - 1);
  }
}

TEST(WaitTicks, EndsOnTickBoundariesWithAShortFirstPeriod) {
  Rig rig;
  rig.mono.now = tickStartNs(5000) + 40 * kMs;  // inside a tick
  const int64_t start = rig.mono.now;
  rig.waits.waitTicks(4);
  EXPECT_EQ(rig.mono.now, tickStartNs(5004));
  const int64_t waited = rig.mono.now - start;
  EXPECT_GT(waited, tickStartNs(3) - tickStartNs(0));
  EXPECT_LE(waited, tickStartNs(4) - tickStartNs(0));
}

TEST(Keys, BoundKeysBecomeEventsUnlessTheirBindingIsOff) {
  Rig rig;
  int f1 = 0;
  rig.waits.events().bind(bindingSource(1), [&] { ++f1; });
  rig.keys.type("\x1bOP");
  rig.keys.type("a");
  EXPECT_EQ(rig.waits.waitKey(), Key::extended(KeyName::kF1));  // off: it reaches ordinary input
  EXPECT_EQ(rig.waits.waitKey(), Key::character('a'));
  EXPECT_EQ(f1, 0);

  rig.waits.events().set(bindingSource(1), SourceState::kOn);
  rig.keys.type("\x1bOPb");
  EXPECT_EQ(rig.waits.waitKey(), Key::character('b'));
  EXPECT_EQ(f1, 1);
}

TEST(Keys, ALoneEscIsToldFromASequenceByTheEscTime) {
  Rig rig;
  rig.keys.type("\x1b");
  const int64_t start = rig.mono.now;
  EXPECT_EQ(rig.waits.waitKey(), Key::character(27));
  EXPECT_GE(rig.mono.now - start, WaitingPoints::kEscTimeNs);
}

TEST(Keys, ACursorKeySplitBySeventyMillisecondsIsStillOneKey) {
  // As over ssh or on a loaded machine: the Esc, then the rest of the key 70 ms later.
  Rig rig;
  rig.keys.type("\x1b");
  rig.wait.after(70 * kMs, [&] { rig.keys.type("[A"); });
  EXPECT_EQ(rig.waits.waitKey(), Key::extended(KeyName::kUp));
  EXPECT_GE(WaitingPoints::kEscTimeNs, 100 * kMs);
}

TEST(Keys, TheEscTimeOfEscDelayDecides) {
  const struct {
    int64_t escMs, gapMs;
    std::vector<Key> keys;
  } cases[] = {
      {25, 70, {Key::character(27), Key::character('['), Key::character('A')}},
      {1000, 700, {Key::extended(KeyName::kUp)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escMs);
    Rig rig;
    rig.waits.setEscTimeNs(c.escMs * kMs);
    rig.keys.type("\x1b");
    rig.wait.after(c.gapMs * kMs, [&] { rig.keys.type("[A"); });
    std::vector<Key> got;
    while (got.size() < c.keys.size()) got.push_back(rig.waits.waitKey());
    EXPECT_EQ(got, c.keys);
  }
}

TEST(Keys, TypeaheadIsKeptFarBeyondOneAnswerAndRefusedWithABeepPastItsBound) {
  Rig rig;
  const size_t typed = WaitingPoints::kKeyBufferSize + 10;
  EXPECT_GE(WaitingPoints::kKeyBufferSize, 10 * 255u);
  std::string keys;
  for (size_t i = 0; i < typed; ++i) keys += static_cast<char>('a' + i % 26);
  rig.keys.type(keys);
  // Everything typed arrives at the first look, which takes the first key.
  EXPECT_EQ(rig.waits.pollKey(), Key::character('a'));
  EXPECT_EQ(rig.display.beeps, 10);
  for (size_t i = 1; i < WaitingPoints::kKeyBufferSize; ++i) {
    ASSERT_EQ(rig.waits.waitKey(), Key::character(static_cast<uint8_t>('a' + i % 26))) << i;
  }
  EXPECT_FALSE(rig.waits.pollKey());
}

// Esc, then a bound key before the Esc time ran out: the two come out of one look at the
// keyboard, and the bound key is served only once the Esc has been read, in the order typed.
TEST(KeyOrder, ABoundKeyRightAfterEscWaitsForTheEscToBeRead) {
  Rig rig;
  std::vector<std::string> log;
  rig.waits.events().bind(bindingSource(11), [&] { log.push_back("up"); });
  rig.waits.events().set(bindingSource(11), SourceState::kOn);
  rig.keys.type("3\x1b\x1b[A");
  EXPECT_EQ(rig.waits.waitCharKey(), '3');
  EXPECT_EQ(rig.waits.waitCharKey(), 27);
  EXPECT_TRUE(log.empty());
  // The next waiting point serves it.
  rig.waits.waitTicks(1);
  EXPECT_EQ(log, std::vector<std::string>{"up"});
  // Whole-line input: the Esc erases, the key is remembered and served after the line.
  log.clear();
  rig.keys.type("12\x1b\x1b[A34\r");
  EXPECT_EQ(rig.waits.readAnswer(), "34");
  EXPECT_EQ(log, std::vector<std::string>{"up"});
  // Without an Esc before it a bound key is served at once, ahead of keys still queued.
  log.clear();
  rig.keys.type("5\x1b[A");
  rig.waits.waitTicks(1);
  EXPECT_EQ(log, std::vector<std::string>{"up"});
  EXPECT_EQ(rig.waits.waitCharKey(), '5');
}

// Up typed in the middle of "14.2", Enter 30 seconds later, with the timer due meanwhile.
class WholeLine : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.waits.events().bind(bindingSource(11), [&] { log.push_back("up"); });
    rig.waits.events().set(bindingSource(11), SourceState::kOn);
    rig.waits.events().bind(kTimerSource, [&] { log.push_back("timer"); });
    rig.waits.setTimer(SourceState::kOn);
    rig.keys.type("14");
    rig.keys.type("\x1b[A");
    rig.keys.type(".2");
    rig.wait.after(30'000'000'000, [&] { rig.keys.type("\r"); });
    rig.screen.locate(23, 1);
  }
  Rig rig;
  std::vector<std::string> log;
};

TEST_F(WholeLine, AnAnswerIsOneStepAndWhatCameMeanwhileRunsRightAfterEnter) {
  EXPECT_EQ(rig.waits.readAnswer(), "14.2");
  // Each once, in serving order, before the caller has the answer.
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "up"}));
  EXPECT_EQ(rig.screen.text(23, 1, 4), "14.2");
}

TEST_F(WholeLine, AFailureReportsLineServesNothing) {
  EXPECT_EQ(rig.waits.readLine(), "14.2");
  EXPECT_TRUE(log.empty());
  rig.waits.waitTicks(1);
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "up"}));
}

TEST(ReadLine, BackspaceAndEscEdit) {
  Rig rig;
  rig.screen.locate(23, 1);
  rig.keys.type(
      "12\x7f"
      "3");
  rig.keys.pause();
  rig.keys.type("\x1b");
  rig.keys.pause();
  rig.keys.type("9\r");
  EXPECT_EQ(rig.waits.readLine(), "9");
  EXPECT_EQ(rig.screen.text(23, 1, 3), "9  ");
}

TEST(ReadLine, TakesTwoHundredAndFiftyFiveCharactersAndRefusesMore) {
  Rig rig;
  rig.screen.locate(23, 1);
  rig.screen.print("Call worked? ");
  const std::string typed(300, 'x');
  rig.keys.type(typed + "\r");
  EXPECT_EQ(rig.waits.readLine(), typed.substr(0, 255));
  EXPECT_EQ(rig.display.beeps, 45);
}

// A long answer after a prompt on row 23: the echo fills row 23 from the prompt and row 24, each
// to column 79, and then shows the last part of the answer; nothing reaches column 80, the
// soft-key line or scrolls the screen.
TEST(ReadLine, ALongAnswerKeepsItsEchoOnRowsTwentyThreeAndTwentyFour) {
  Rig rig;
  rig.screen.showSoftKeys(true);
  rig.screen.locate(22, 1);
  rig.screen.print("ROW22");
  rig.screen.locate(23, 1);
  rig.screen.print("Call worked? ");
  std::string typed;
  for (int i = 0; i < 200; ++i) typed += static_cast<char>('A' + i % 26);
  rig.screen.locate(24, 1);
  rig.screen.print("ROW24");
  rig.screen.locate(23, 14);
  rig.keys.type(typed);
  // What the screen shows before Enter.
  std::string row23, row24;
  rig.wait.after(1'000'000, [&] {
    row23 = rig.screen.text(23);
    row24 = rig.screen.text(24);
    rig.keys.type("\r");
  });
  EXPECT_EQ(rig.waits.readLine(), typed);
  // 66 cells on row 23 and 79 on row 24 hold the last 144 characters and the cursor's cell.
  const std::string tail = typed.substr(200 - 144);
  EXPECT_EQ(row23, "Call worked? " + tail.substr(0, 66) + " ");
  EXPECT_EQ(row24, tail.substr(66) + "  ");
  EXPECT_EQ(rig.screen.text(22, 1, 5), "ROW22");
  // Once the answer is in, row 24 shows again what it held; row 23 keeps the echo.
  EXPECT_EQ(rig.screen.text(24), "ROW24" + std::string(75, ' '));
  EXPECT_EQ(rig.screen.text(23, 14, 66), tail.substr(0, 66));
  EXPECT_EQ(rig.screen.row(), 24);
  EXPECT_EQ(rig.screen.col(), 1);
}

TEST(ReadLine, ErasingAWrappedAnswerLeavesNothing) {
  // 70 characters after a 13-column prompt run onto row 24; Backspace and Esc take them all.
  for (const char* erase : {"\x1b", "\x7f"}) {
    SCOPED_TRACE(erase[0] == 27 ? "Esc" : "Backspace");
    Rig rig;
    rig.screen.locate(23, 1);
    rig.screen.print("Call worked? ");
    rig.keys.type(std::string(70, 'w'));
    rig.keys.pause();
    if (erase[0] == 27) {
      rig.keys.type(erase);
      rig.keys.pause();
    } else {
      for (int i = 0; i < 70; ++i) rig.keys.type(erase);
    }
    rig.keys.type("\r");
    EXPECT_EQ(rig.waits.readLine(), "");
    EXPECT_EQ(rig.screen.text(23, 14, 67), std::string(67, ' '));
    EXPECT_EQ(rig.screen.text(24, 1, 80), std::string(80, ' '));
  }
}

TEST(Timer, FiresEveryTenSecondsWhileOn) {
  Rig rig;
  int ticks = 0;
  rig.waits.events().bind(kTimerSource, [&] { ++ticks; });
  rig.waits.setTimer(SourceState::kOn);
  rig.waits.waitSeconds(35);
  EXPECT_EQ(ticks, 3);
  rig.waits.setTimer(SourceState::kOff);
  rig.waits.waitSeconds(35);
  EXPECT_EQ(ticks, 3);
}

TEST(Serial, ArrivalWhileOffIsNotRememberedButTheBytesStay) {
  Rig rig;
  rig.serial.open("/dev/null", Location::kOpenPort);
  int runs = 0;
  rig.waits.events().bind(kSerialSource, [&] { ++runs; });
  rig.waits.events().set(kSerialSource, SourceState::kOff);
  rig.serial.inject({0xFE, 0xFE});
  rig.waits.pollKey();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(rig.serial.waiting(), 2u);
  rig.waits.events().set(kSerialSource, SourceState::kOn);
  rig.waits.pollKey();
  EXPECT_EQ(runs, 0) << "only a further arrival brings the handler";
  rig.serial.inject({0xFD});
  rig.waits.pollKey();
  EXPECT_EQ(runs, 1);
}

TEST(Termination, ASignalEndsTheProgramAtTheNextWaitingPoint) {
  Rig rig;
  rig.wait.terminate = true;
  EXPECT_THROW(rig.waits.pollKey(), ProgramEnd);
}

// A keyboard at its end never types again: waiting for it would spin or block for ever. The run
// ends as for a lost terminal, so what is unsaved is rescued.
TEST(Termination, TheEndOfTheKeyboardEndsTheProgramAsALostTerminal) {
  Rig rig;
  rig.keys.type("x");
  rig.keys.ended = true;
  try {
    rig.waits.readLine();
    FAIL() << "a line was read from a keyboard that has gone";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_TRUE(end.signalled);
  }
}

}  // namespace
}  // namespace quillon
