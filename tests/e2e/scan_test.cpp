// The program-memory scan through the ScanList of CONFIG.QLN, and the radio's own scan switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"

namespace e2e {
namespace {

using namespace book;

using Frames = std::vector<std::string>;

constexpr std::string_view kScanPrompt = "Press ESC to end Scan, any key to pause/start scan";

// ScanList 3, 7, 3 with no dwell; entry 3 on 40 m LSB, entry 7 on 20 m USB.
std::string scanBook() {
  return currentHeader(5, 1, 0, 3) + configLines({
                                         "3",
                                         "7",
                                         "3",
                                         R"(3,7.050000190734863,"LSB","Forty",4)",
                                         R"(7,14.19999980926514,"USB","Twenty",4)",
                                     });
}

// The two frames of one visit: frequency, then mode.
Frames visit(int entry) {
  if (entry == 3) return {frequencySet(0x04, 7'050'000), toRadio(0x04, "0600")};
  return {frequencySet(0x04, 14'200'000), toRadio(0x04, "0601")};
}

// The first count frames heard from position `from` on: the scan goes on sending meanwhile.
Frames firstFrames(Harness& h, size_t from, size_t count) {
  Frames frames = h.waitForFrames(from, count);
  if (frames.size() > count) frames.resize(count);
  return frames;
}

// The frames of `visits` visits through the list from its start, pass after pass.
Frames passes(size_t visits) {
  static constexpr int kList[] = {3, 7, 3};
  Frames out;
  for (size_t i = 0; i < visits; ++i) {
    Frames one = visit(kList[i % 3]);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

TEST(ProgramScan, VisitsTheListInOrderPassAfterPassPausesOnAKeyAndEndsOnEsc) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, scanBook())) << h.screenText();
  ASSERT_TRUE(readIc735BandEdges(h)) << h.screenText();

  const size_t mark = h.heard().size();
  h.type("9");
  ASSERT_TRUE(h.waitForText(23, 1, kScanPrompt)) << h.screenText();
  // 3, 7, 3 and again 3: the second pass starts at the top of the list.
  EXPECT_EQ(firstFrames(h, mark, 8), passes(4));

  // A key pauses at the next position: the bus falls quiet although there is no dwell.
  h.type("p");
  ASSERT_TRUE(h.waitForQuietBus(Ms{1000}));
  Frames sofar = h.waitForFrames(mark, 0);
  ASSERT_EQ(sofar.size() % 2, 0u) << "paused inside a visit";
  const size_t visited = sofar.size() / 2;
  EXPECT_EQ(sofar, passes(visited));

  // Another key resumes with the position where it paused.
  h.type("r");
  EXPECT_EQ(firstFrames(h, mark, sofar.size() + 2), passes(visited + 1));

  // Esc ends at the next position; the prompt is wiped and the main menu reads keys again.
  h.type(keys::kEsc);
  ASSERT_TRUE(h.waitForText(23, 1, std::string(50, ' '))) << h.screenText();
  const size_t ended = h.heard().size();
  h.type("0");
  EXPECT_EQ(h.waitForFrames(ended, 2), (Frames{toRadio(0x04, "03"), toRadio(0x04, "04")}));
  const Frames scanned = firstFrames(h, mark, ended - mark);
  ASSERT_EQ(scanned.size() % 2, 0u);
  EXPECT_EQ(scanned, passes(scanned.size() / 2));
}

TEST(ProgramScan, DwellsTheScanDelayOfTheFileOnEachEntry) {
  Harness h;
  // One position and a delay of 3 s (2 s when the file sets none).
  ASSERT_TRUE(startWithConfig(
      h, currentHeader(5, 1, 3, 1) + configLines({"3", R"(3,7.050000190734863,"LSB","Forty",4)"})))
      << h.screenText();
  ASSERT_TRUE(readIc735BandEdges(h)) << h.screenText();

  const size_t mark = h.heard().size();
  h.type("9");
  const Frames once = visit(3);
  Frames twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  ASSERT_EQ(firstFrames(h, mark, 4), twice);
  h.type(keys::kEsc);
  ASSERT_TRUE(h.waitForText(23, 1, std::string(50, ' '))) << h.screenText();

  // From the mode of the first visit to the frequency of the second: its pacing wait and the
  // dwell.
  const int64_t gap = h.heard()[mark + 2].ms - h.heard()[mark + 1].ms;
  // Only a lower bound: a loaded machine may stretch the gap, never shorten it.
  EXPECT_GE(gap, 3000) << "the default delay of 2 s would give about 2.2 s";
}

TEST(HardwareScan, TheKeyStartsAndThenStopsTheRadiosScan) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, std::nullopt)) << h.screenText();
  EXPECT_EQ(typeAndHear(h, "s", 1), Frames{toRadio(0x04, "0E01")});
  std::string state = h.simState();
  EXPECT_NE(state.find(" scan=on"), std::string::npos) << state;

  EXPECT_EQ(typeAndHear(h, "s", 1), Frames{toRadio(0x04, "0E00")});
  state = h.simState();
  EXPECT_NE(state.find(" scan=off"), std::string::npos) << state;
}

}  // namespace
}  // namespace e2e
