// The program and the simulated radio on one wire at 1200 baud, collisions on: the program
// never starts a frame into the radio's bytes, and a frame garbled on the wire never becomes a
// value on the screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"
#include "e2e/screen_steps.hpp"

namespace e2e {
namespace {

using book::configLines;
using book::currentHeader;
using screens::kMenuPrompt;
using screens::shownFrequency;

// The hertz of an IC-735 Frequency Set heard on the bus (4 BCD bytes, lowest pair first).
std::optional<int64_t> frequencySetHz(const std::string& frame) {
  if (frame.rfind("FEFE04E005", 0) != 0 || frame.size() != 20) return std::nullopt;
  int64_t hz = 0;
  for (int pair = 3; pair >= 0; --pair) {
    const std::string digits = frame.substr(10 + 2 * pair, 2);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    hz = hz * 100 + std::stoi(digits);
  }
  return hz;
}

// Every frequency row 1 ever showed (not band edges, not dashes).
std::set<std::string> frequenciesShown(const Harness& h) {
  std::set<std::string> shown;
  for (const RowShown& r : h.screen().history()) {
    if (r.row != 1) continue;
    std::string text;
    for (int col = 43; col < 43 + 36; ++col) text += static_cast<char>(r.cells[col - 1].ch & 0x7F);
    if (text.substr(12, 5) == "mHZ  " &&
        text.substr(0, 11).find_first_of("0123456789") != std::string::npos) {
      shown.insert(text.substr(0, 17));
    }
  }
  return shown;
}

// What the radio was tuned to: its dial at the start and every Frequency Set it heard whole.
std::set<std::string> frequenciesTuned(const Harness& h, int64_t dialHz) {
  std::set<std::string> tuned = {shownFrequency(dialHz)};
  for (const Heard& f : h.heard()) {
    if (auto hz = frequencySetHz(f.frame)) tuned.insert(shownFrequency(*hz));
  }
  return tuned;
}

// A book of the IC-735's entries and one of another radio's, and a scan list of two.
std::string sharedBusBook() {
  return currentHeader(5, 1, 0, 2) + configLines({
                                         "1",
                                         "3",
                                         R"(1,7.050000190734863,"LSB","Forty",4)",
                                         R"(2,14.19999980926514,"USB","Other",28)",
                                         R"(3,3.700000047683716,"LSB","Eighty",4)",
                                     });
}

TEST(SharedBus, TwoHundredOperationsCauseNoCollision) {
  Harness h;
  // The radio's own pace and its collisions: no --fast, no --no-collisions.
  h.startSim({"--address", "04", "--log"});
  ASSERT_TRUE(book::startQuillonWith(h, sharedBusBook())) << h.screenText();
  ASSERT_TRUE(h.sim("dial 14.2") == "ok");

  size_t operations = 0;
  auto act = [&](std::string_view keys, size_t frames) {
    const size_t from = h.heard().size();
    h.type(keys);
    EXPECT_EQ(h.waitForFrames(from, frames).size(), frames) << keys << "\n" << h.screenText();
    ++operations;
  };
  for (int round = 0; round < 31; ++round) {
    SCOPED_TRACE(round);
    act("b", 1);  // band edges; a read of them right after
    act("0", 2);  // frequency and mode
    act(keys::kUp, 1);
    act(keys::kRight, 1);
    act(keys::kDown, 1);
    act(keys::kLeft, 1);
    if (round % 6 == 0) {
      // The book: entry 2 is another radio's, entry 1 the IC-735's again: each recall reads the
      // band edges and tunes right after them.
      h.type("6");
      ASSERT_TRUE(h.waitForTextAnywhere("Enter Menu Selection, or C, D, L: ")) << h.screenText();
      act("2\r", 3);
      act("1\r", 3);
      h.type("\r");
      ASSERT_TRUE(h.waitForText(15, 29, kMenuPrompt)) << h.screenText();
    }
    if (round % 8 == 7) {
      // The program's scan: two visits, then Esc.
      const size_t from = h.heard().size();
      h.type("9");
      EXPECT_EQ(h.waitForFrames(from, 4).size(), 4u) << h.screenText();
      h.type(keys::kEsc);
      ASSERT_TRUE(h.waitForText(23, 1, std::string(50, ' '))) << h.screenText();
      operations += 2;
    }
  }
  ASSERT_TRUE(h.waitForQuietBus(Ms(1000)));
  EXPECT_GE(operations, 200u);
  EXPECT_GE(h.heard().size(), 200u);
  // The simulator names every collision on the wire; the radio sent nothing of its own accord,
  // so any would be the program's.
  for (const Collision& c : h.collisions())
    ADD_FAILURE() << c.ms << " " << c.cause << " " << c.wire;
  // And nothing shown that the radio was not tuned to.
  const std::set<std::string> tuned = frequenciesTuned(h, 14'200'000);
  for (const std::string& shown : frequenciesShown(h)) {
    EXPECT_TRUE(tuned.count(shown)) << "shown but never tuned: " << shown;
  }

  // The station logged now is logged on the frequency and in the mode the radio is in.
  h.type("l");
  ASSERT_TRUE(h.waitForTextAnywhere("Input Menu Choice: ")) << h.screenText();
  h.type("3\r");
  ASSERT_TRUE(h.waitForText(23, 1, "Call worked? ")) << h.screenText();
  h.type("K1ABC\r\r\r\r\r");
  std::optional<std::string> log;
  ASSERT_TRUE(h.waitUntil([&] { return (log = h.readFile("STATION.LOG")) && !log->empty(); }));
  const std::string state = h.simState();
  const size_t at = state.find("frequency=");
  ASSERT_NE(at, std::string::npos) << state;
  const double radioMhz = std::stod(state.substr(at + 10));
  // "date",frequency,"mode",...
  const size_t f = log->find(',') + 1;
  EXPECT_NEAR(std::stod(log->substr(f)), radioMhz, 0.000001) << *log << "\n" << state;
  const size_t m = log->find(',', f) + 1;
  const std::string mode = log->substr(m + 1, log->find('"', m + 1) - m - 1);
  EXPECT_NE(state.find(" mode=" + mode + " "), std::string::npos) << *log << "\n" << state;
}

// A collision on purpose: the radio starts its transceive report in the very byte time the
// program's next frame starts, both garble on the wire and the radio jams. Whatever the program
// heard then shows nowhere; the next read brings the radio's frequency.
TEST(SharedBus, AFrameGarbledOnTheWireShowsNoValue) {
  Harness h;
  h.startSim({"--address", "04", "--log"});
  ASSERT_TRUE(book::startQuillonWith(h, std::nullopt)) << h.screenText();
  ASSERT_EQ(h.sim("dial 14.2"), "ok");
  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 43, "    0.10000 mHZ to    30.00000 mHZ  ")) << h.screenText();
  ASSERT_TRUE(h.waitForQuietBus(Ms(300)));
  // The band-edge read, then the frequency read, each met by the radio's report.
  for (std::string_view key : {"b", "0"}) {
    SCOPED_TRACE(key);
    const size_t collisions = h.collisions().size();
    ASSERT_EQ(h.sim("collide"), "ok");
    h.type(key);
    ASSERT_TRUE(h.waitForCollisions(collisions + 1)) << h.screenText();
    EXPECT_EQ(h.collisions().back().cause, "forced");
    ASSERT_TRUE(h.waitForQuietBus(Ms(500)));
  }
  h.type("0");
  ASSERT_TRUE(h.waitForText(1, 43, shownFrequency(14'200'000))) << h.screenText();
  ASSERT_TRUE(h.waitForQuietBus(Ms(300)));
  EXPECT_EQ(h.text(1, 43, 36), shownFrequency(14'200'000) + std::string(19, ' '));
  for (const std::string& shown : frequenciesShown(h)) {
    EXPECT_EQ(shown, shownFrequency(14'200'000)) << "shown but never sent by the radio";
  }
  // Only the collisions made on purpose.
  EXPECT_EQ(h.collisions().size(), 2u);
}

}  // namespace
}  // namespace e2e
