// A frequency out of the MemoryBook reaches the radio by three roads: the frequency menu's recall,
// the program scan and the load of the radio's memories. Each tunes a frequency in another of the
// radio's ranges there; only one outside every range wraps at the edges with a beep, and a radio
// with one range wraps at its edges as ever.

#include <functional>

#include "console/frequency_menu.hpp"
#include "control/memory_ops.hpp"
#include "control/scan.hpp"
#include "control/tuning.hpp"
#include "radiolink/band_edges.hpp"
#include "unit/control/control_fixture.hpp"

namespace quillon::test {
namespace {

struct Road {
  const char* name;
  std::function<void(Rig&)> run;  // with the entry stored as entry 1
};

struct StoredCase {
  const char* what;
  uint8_t address;
  EdgeSource source;  // kRadio: the radio answered these edges
  double lower, upper;
  float stored;
  int64_t sentHz;
  int beeps;
  double lowerAfter, upperAfter;
};

// The Frequency Set of a five-byte radio: ten digits, lowest pair first.
Bytes frequencySet(int64_t hz) {
  Bytes out{civ::kCmdSetFrequency};
  for (int i = 0; i < 5; ++i, hz /= 100) {
    const int pair = static_cast<int>(hz % 100);
    out.push_back(static_cast<uint8_t>(pair / 10 << 4 | pair % 10));
  }
  return out;
}

class StoredFrequencyTest : public ControlTest {
 protected:
  void edges(const StoredCase& c) {
    ctx.radio.answeredEdges.clear();
    if (c.source == EdgeSource::kRadio) {
      takeRadioEdges(ctx.radio, c.lower, c.upper);
    } else {
      setEdges(c.lower, c.upper);
      ctx.radio.edgeSource = c.source;
    }
  }
  std::vector<Bytes> frequencySets() const {
    std::vector<Bytes> out;
    for (const Bytes& c : commands()) {
      if (c[0] == civ::kCmdSetFrequency) out.push_back(c);
    }
    return out;
  }
};

const Road kRoads[] = {
    {"frequency menu recall",
     [](Rig& rig) {
       rig.keys.type("1\r0\r");
       frequencyMenu(rig.ctx);
     }},
    {"program scan",
     [](Rig& rig) {
       rig.ctx.scan.positions[1] = 1;
       rig.ctx.scan.count = 1;
       rig.ctx.scan.delaySeconds = 0;
       // Ends the scan at the next position.
       rig.serial.radio = [&rig](const Bytes& frame) {
         if (frame[4] == civ::kCmdSetFrequency) rig.keys.type("\x1b");
       };
       scanProgramMemory(rig.ctx);
       rig.serial.radio = nullptr;
     }},
    {"memories load", [](Rig& rig) { setTrMemories(rig.ctx); }},
};

TEST_F(StoredFrequencyTest, AFrequencyInAnotherOfTheRadiosRangesTunesThere) {
  const StoredCase cases[] = {
      {"IC-705 at HF, 70 cm stored", 0xA4, EdgeSource::kRadio, 0.03, 200, 435, 435'000'000, 0, 400,
       470},
      {"IC-705 with the coverage as edges", 0xA4, EdgeSource::kCoverage, 0.03, 199.999999, 435,
       435'000'000, 0, 400, 470},
      {"IC-9700 on 2 m, 23 cm stored", 0xA2, EdgeSource::kRadio, 144, 148, 1296.1f, 1'296'099'975,
       0, 1240, 1300},
      {"IC-R7000 into its upper range", 0x08, EdgeSource::kRadio, 25, 1000, 1100, 1'100'000'000, 0,
       1025, 2000},
      {"IC-705, outside every range", 0xA4, EdgeSource::kRadio, 0.03, 200, 300, 30'000, 1, 0.03,
       200},
      {"IC-9700, between two ranges", 0xA2, EdgeSource::kRadio, 430, 450, 420, 450'000'000, 1, 430,
       450},
      {"IC-705, the edges never read", 0xA4, EdgeSource::kNone, 0, 0, 435, 0, 1, 0, 0},
      {"IC-751A, one range", 0x1C, EdgeSource::kRadio, 1.8, 30, 0.5f, 30'000'000, 1, 1.8, 30},
      {"IC-7300, one range", 0x94, EdgeSource::kRadio, 1.8, 30, 50, 1'800'000, 1, 1.8, 30},
  };
  for (const Road& road : kRoads) {
    for (const StoredCase& c : cases) {
      SCOPED_TRACE(std::string(road.name) + ": " + c.what);
      nextCase(c.address);
      edges(c);
      ctx.radio.frequency = 14.2;
      setEntry(1, c.stored, "FM", "", c.address);
      road.run(rig);
      EXPECT_EQ(frequencySets(), std::vector<Bytes>{frequencySet(c.sentHz)});
      EXPECT_EQ(beeps(), c.beeps);
      EXPECT_NEAR(ctx.radio.lowerEdge, c.lowerAfter, 1e-9);
      EXPECT_NEAR(ctx.radio.upperEdge, c.upperAfter, 1e-9);
    }
  }
}

}  // namespace
}  // namespace quillon::test
