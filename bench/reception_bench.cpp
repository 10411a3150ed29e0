// How fast received bytes become radio state and screen fields: the handler must keep far ahead
// of the bus (150 bytes a second at 1200 baud) even on a slow machine.

#include <benchmark/benchmark.h>

#include "radiolink/band_edges.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/radio_catalog.hpp"
#include "radiolink/reception.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

void BM_FrequencyReplies(benchmark::State& state) {
  test::Rig rig;
  rig.serial.open("/dev/null", Location::kOpenPort);
  selectRadio(rig.ctx, 0x1C);
  openBandEdges(rig.ctx.radio);
  const std::vector<uint8_t> reply = {0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0x00,
                                      0x00, 0x50, 0x45, 0x01, 0xFD};
  for (auto _ : state) {
    rig.serial.inject(reply);
    rig.serial.fillReceiveBuffer();
    onSerialData(rig.ctx);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_FrequencyReplies);

void BM_NoiseWithoutEndBytes(benchmark::State& state) {
  test::Rig rig;
  rig.serial.open("/dev/null", Location::kOpenPort);
  std::vector<uint8_t> noise(255);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i % 0xFC);
  for (auto _ : state) {
    rig.serial.inject(noise);
    rig.serial.fillReceiveBuffer();
    onSerialData(rig.ctx);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(noise.size()));
  state.counters["received_text_chars"] = static_cast<double>(rig.ctx.radio.receivedText.size());
}
BENCHMARK(BM_NoiseWithoutEndBytes);

}  // namespace
}  // namespace quillon
