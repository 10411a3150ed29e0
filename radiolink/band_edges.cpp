#include "radiolink/band_edges.hpp"

#include <cmath>
#include <vector>

#include "platform/serial/line_speed.hpp"
#include "radiolink/radio_models.hpp"
#include "radiolink/reply_display.hpp"

namespace quillon {

namespace {

constexpr double kHzPerMhz = 1e6;
// The band-edge reply with 5-byte fields (17 bytes) and the echo of the 6-byte request.
constexpr int kLongestExchangeBytes = 23;
// How long a radio takes to begin its answer; the IC-735 was seen at about 56 ms.
constexpr int64_t kRadioDelayNs = 200'000'000;

// More would only come from a radio that answers ever new edges.
constexpr size_t kAnswersKept = 8;

void setEdgesTo(RadioState& radio, const FrequencyRange& range) {
  radio.lowerEdge = static_cast<double>(range.lowerHz) / kHzPerMhz;
  radio.upperEdge = static_cast<double>(range.upperHz) / kHzPerMhz;
}

// An answer overlapping an earlier one of the same radio stands for the same range: it replaces it.
void rememberAnswer(RadioState& radio) {
  std::vector<AnsweredEdges>& answers = radio.answeredEdges;
  std::erase_if(answers, [&radio](const AnsweredEdges& a) {
    return a.address == radio.address && a.lower <= radio.upperEdge && radio.lowerEdge <= a.upper;
  });
  if (answers.size() >= kAnswersKept) answers.erase(answers.begin());
  answers.push_back({radio.address, radio.lowerEdge, radio.upperEdge});
}

const AnsweredEdges* answerHolding(const RadioState& radio, double mhz) {
  for (const AnsweredEdges& a : radio.answeredEdges) {
    if (a.address == radio.address && a.lower <= mhz && mhz <= a.upper) return &a;
  }
  return nullptr;
}

}  // namespace

void openBandEdges(RadioState& radio) {
  radio.lowerEdge = 0;
  radio.upperEdge = kOpenUpperEdgeMhz;
  radio.edgeSource = EdgeSource::kAwaited;
}

bool bandEdgesOpen(const RadioState& radio) {
  return radio.lowerEdge == 0 && radio.upperEdge == kOpenUpperEdgeMhz;
}

void takeRadioEdges(RadioState& radio, double lowerMhz, double upperMhz) {
  radio.lowerEdge = lowerMhz;
  radio.upperEdge = upperMhz;
  radio.edgeSource = EdgeSource::kRadio;
  rememberAnswer(radio);
}

void takeCoverage(Context& ctx) {
  RadioState& radio = ctx.radio;
  const RadioModel& model = modelFor(radio.address);
  const FrequencyRange* range = rangeHolding(model, std::llround(radio.frequency * kHzPerMhz));
  setEdgesTo(radio, range ? *range : model.coverage.front());
  radio.edgeSource = EdgeSource::kCoverage;
  showBandEdges(ctx.screen, radio.lowerEdge, radio.upperEdge);
}

bool bandEdgeReadAwaited(const RadioState& radio) {
  return radio.edgeSource == EdgeSource::kAwaited;
}

bool fitEdgesTo(RadioState& radio, double mhz) {
  if (!(radio.lowerEdge > mhz || radio.upperEdge < mhz)) return true;
  const RadioModel& model = modelFor(radio.address);
  // A radio with several ranges answers a band-edge read with the edges of the one it is in, so
  // its own edges say nothing of the others: a frequency there is the radio tuned there. One
  // range only, and the radio's edges are all it takes.
  const bool rangesFollow = radio.edgeSource == EdgeSource::kCoverage ||
                            (radio.edgeSource == EdgeSource::kRadio && model.coverage.size() > 1);
  if (!rangesFollow || !std::isfinite(mhz)) return false;
  // The radio's own edges where it has answered for that range; they may differ a little from
  // the model's table (its country version, the last hertz of a range).
  if (const AnsweredEdges* answer = answerHolding(radio, mhz)) {
    radio.lowerEdge = answer->lower;
    radio.upperEdge = answer->upper;
    radio.edgeSource = EdgeSource::kRadio;
    return true;
  }
  const FrequencyRange* range = rangeHolding(model, std::llround(mhz * kHzPerMhz));
  if (range == nullptr) return false;
  setEdgesTo(radio, *range);
  radio.edgeSource = EdgeSource::kCoverage;
  return true;
}

int replyTicks(int lineSpeed) {
  const int64_t ns = kLongestExchangeBytes * byteTimeNs(lineSpeed) + kRadioDelayNs;
  const int64_t tickNs = tickStartNs(1) - tickStartNs(0);
  return static_cast<int>((ns + tickNs - 1) / tickNs);
}

}  // namespace quillon
