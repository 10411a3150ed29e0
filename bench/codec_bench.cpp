// The CI-V codec on its own: building a frame, and recognising and decoding a ReceivedText. At
// 1200 baud a frame arrives every 92 ms; these must cost nothing next to that.

#include <benchmark/benchmark.h>

#include <string>

#include "radiolink/frames.hpp"
#include "radiolink/modes.hpp"

namespace quillon {
namespace {

constexpr uint8_t kAddress = 0x1E;

void BM_CodecBuildFrequencySetFrame(benchmark::State& state) {
  double mhz = 14.2345003;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mhz);
    const std::vector<uint8_t> data = civ::frequencyData(mhz, kAddress);
    std::vector<uint8_t> frame = civ::buildFrame(kAddress, civ::kCmdSetFrequency, data);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CodecBuildFrequencySetFrame);

void decodeFrequency(const std::string& text) {
  benchmark::DoNotOptimize(civ::decodeFrequency(text, kAddress));
}

// Recognition tries the signatures in order, so the later a frame's signature stands, the more
// it costs; a text that matches none costs the most.
template <typename Decode>
void recogniseAndDecode(benchmark::State& state, const std::string& text, Decode decode) {
  const ReplySignatures signatures = civ::buildReplySignatures(kAddress);
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    const civ::FrameKind kind = civ::classify(text, signatures);
    benchmark::DoNotOptimize(kind);
    decode(text);
  }
}

void BM_CodecRecogniseDecodeTransceiveFrequency(benchmark::State& state) {
  recogniseAndDecode(state, "0014234500001E00FEFE", decodeFrequency);
}
BENCHMARK(BM_CodecRecogniseDecodeTransceiveFrequency);

void BM_CodecRecogniseDecodeFrequencyReply(benchmark::State& state) {
  recogniseAndDecode(state, "0014234500031EE0FEFE", decodeFrequency);
}
BENCHMARK(BM_CodecRecogniseDecodeFrequencyReply);

// The echo of the program's own Frequency Set: the frame heard most, eighth in the order.
void BM_CodecRecogniseDecodeFrequencySetEcho(benchmark::State& state) {
  recogniseAndDecode(state, "001420000005E01EFEFE", decodeFrequency);
}
BENCHMARK(BM_CodecRecogniseDecodeFrequencySetEcho);

void BM_CodecRecogniseDecodeModeReply(benchmark::State& state) {
  recogniseAndDecode(state, "01041EE0FEFE", [](const std::string& t) {
    std::string mode = decodeModeText(t, false);
    benchmark::DoNotOptimize(mode.data());
  });
}
BENCHMARK(BM_CodecRecogniseDecodeModeReply);

void BM_CodecRecogniseDecodeOffsetReply(benchmark::State& state) {
  recogniseAndDecode(state, "0060000C1EE0FEFE",
                     [](const std::string& t) { benchmark::DoNotOptimize(civ::decodeOffset(t)); });
}
BENCHMARK(BM_CodecRecogniseDecodeOffsetReply);

void BM_CodecRecogniseUnrecognised(benchmark::State& state) {
  recogniseAndDecode(state, "03E01EFEFE", [](const std::string&) {});
}
BENCHMARK(BM_CodecRecogniseUnrecognised);

}  // namespace
}  // namespace quillon
