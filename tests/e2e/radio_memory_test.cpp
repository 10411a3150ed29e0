// Loading the radio's memories from the MemoryBook and copying VFO A to VFO B, as the
// simulated radio hears them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"

namespace e2e {
namespace {

using namespace book;

using Frames = std::vector<std::string>;

std::string ic735(std::string_view commandAndData) {
  return toRadio(0x04, commandAndData);
}

TEST(RadioMemories, SetTrMemoriesWritesTheStoredEntriesAndSkipsTheEmptyOne) {
  Harness h;
  // Entries 1 and 3; entry 2 is empty.
  ASSERT_TRUE(
      startWithConfig(h, currentHeader(5, 1, 2, 0) + configLines({
                                                         R"(1,7.050000190734863,"LSB","Forty",4)",
                                                         R"(3,14.19999980926514,"USB","Twenty",4)",
                                                     })))
      << h.screenText();
  ASSERT_TRUE(readIc735BandEdges(h)) << h.screenText();

  const Frames expected = {
      ic735("08"),
      ic735("0801"),
      frequencySet(0x04, 7'050'000),
      ic735("0600"),
      ic735("09"),
      ic735("0803"),
      frequencySet(0x04, 14'200'000),
      ic735("0601"),
      ic735("09"),
      ic735("07"),
      ic735("03"),
      ic735("04"),
  };
  const size_t mark = h.heard().size();
  h.type("7");
  EXPECT_EQ(h.waitForFrames(mark, expected.size()), expected);
  // Nothing more follows: the next frames are those of a key's frequency and mode read.
  Frames withRead = expected;
  withRead.push_back(ic735("03"));
  withRead.push_back(ic735("04"));
  h.type("0");
  EXPECT_EQ(h.waitForFrames(mark, withRead.size()), withRead);

  const std::string state = h.simState();
  EXPECT_NE(state.find(" memory=off channel=3 "), std::string::npos) << state;
}

TEST(RadioMemories, CopyVfoAToBSendsVfoAsFrequencyAndModeToVfoB) {
  Harness h;
  ASSERT_TRUE(startWithConfig(h, std::nullopt)) << h.screenText();
  ASSERT_TRUE(readIc735BandEdges(h)) << h.screenText();
  ASSERT_EQ(h.sim("dial 7.05"), "ok");
  ASSERT_EQ(h.sim("mode LSB"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "    7.05000 mHZ  ")) << h.screenText();
  ASSERT_TRUE(h.waitForText(2, 63, " LSB  ")) << h.screenText();

  const Frames expected = {
      ic735("0700"), ic735("03"),   ic735("04"), ic735("0701"), frequencySet(0x04, 7'050'000),
      ic735("0600"), ic735("0700"), ic735("03"), ic735("04"),
  };
  const size_t mark = h.heard().size();
  h.type("=");
  // VFO B reports its own frequency (14.2 MHz) as a transceive radio does on being selected,
  // while the program waits after the VFO B select: the copy must still carry VFO A's.
  ASSERT_EQ(h.waitForFrames(mark, 4), Frames(expected.begin(), expected.begin() + 4));
  ASSERT_EQ(h.sim("raw FE FE 00 04 00 00 00 20 14 FD"), "ok");
  EXPECT_EQ(h.waitForFrames(mark, expected.size()), expected);
  std::string state = h.simState();
  EXPECT_NE(state.find(" vfo=A frequency=7.050000 mode=LSB "), std::string::npos) << state;

  // VFO B now holds the copy.
  EXPECT_EQ(typeAndHear(h, keys::kF8, 3), (Frames{ic735("0701"), ic735("03"), ic735("04")}));
  state = h.simState();
  EXPECT_NE(state.find(" vfo=B frequency=7.050000 mode=LSB "), std::string::npos) << state;
}

}  // namespace
}  // namespace e2e
