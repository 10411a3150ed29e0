// Key to frame: a step key's bytes written to the terminal until the first byte of its
// Frequency Set frame is read from the serial device. Reply to screen: the end byte of a
// frequency reply written to the serial device until the new frequency has been read from the
// terminal; and the bytes that update took.

#include <random>

#include "runner/scenarios.hpp"

namespace bench {

namespace {

constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";
constexpr uint8_t kSetFrequency = 0x05;

double ms(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

}  // namespace

// Latencies in ms; the program's frames are those of its serial device.
std::vector<double> keyToFrame(Session& s, int samples, std::mt19937& rng) {
  std::vector<double> out;
  std::uniform_int_distribution<int> jitter(0, 55);  // a whole tick, so the phase varies
  for (int i = 0; i < samples; ++i) {
    // Past the pacing wait (at most 4 ticks, 220 ms) of the previous step.
    s.idle((250 + jitter(rng)) * 1'000'000LL);
    const size_t mark = s.radio().frames().size();
    const int64_t t0 = s.type(i % 2 ? kLeft : kRight);
    const bool sent = s.waitUntil([&] { return s.radio().frames().size() > mark; }, 2'000);
    if (!sent) break;
    const SeenFrame& f = s.radio().frames()[mark];
    if (f.bytes.size() > 4 && f.bytes[4] == kSetFrequency) out.push_back(ms(f.startNs - t0));
  }
  return out;
}

std::vector<e2e::Row> snapshot(const Session& s) {
  std::vector<e2e::Row> rows;
  for (int r = 1; r <= e2e::kRows; ++r) {
    e2e::Row row;
    for (int c = 1; c <= e2e::kCols; ++c) row.push_back(s.screen().cell(r, c));
    rows.push_back(row);
  }
  return rows;
}

namespace {

// Whether any cell outside the frequency field (row 1, columns 43 to 59) differs.
bool otherCellsChanged(const std::vector<e2e::Row>& a, const std::vector<e2e::Row>& b) {
  for (int r = 0; r < e2e::kRows; ++r) {
    for (int c = 0; c < e2e::kCols; ++c) {
      const bool field = r == 0 && c >= 42 && c <= 58;
      if (!field && !(a[r][c] == b[r][c])) return true;
    }
  }
  return false;
}

}  // namespace

ReplyFigures replyToScreen(Session& s, int samples, uint8_t address, bool countBytes) {
  ReplyFigures out;
  // Dial steps of 10 Hz, 100 Hz and 1 kHz in turn: one, two or three digits change.
  constexpr int64_t kSteps[] = {10, 100, 1000};
  int64_t hz = 14'200'000;
  for (int i = 0; i < samples; ++i) {
    hz += kSteps[i % 3];
    const std::vector<uint8_t> reply = frame(0xE0, address, 0x03, bcdFrequency(hz, address));
    s.busWrite(std::vector<uint8_t>(reply.begin(), reply.end() - 1));
    s.idle(5'000'000);  // the frame's body is taken in a run of its own, as on the real bus
    const auto before = countBytes ? snapshot(s) : std::vector<e2e::Row>();
    const uint64_t bytesBefore = s.terminalBytes();
    const int64_t t0 = s.busWrite({reply.back()});
    const std::string shown = frequencyField(hz);
    if (!s.waitUntil([&] { return s.text(1, 43, 17) == shown; }, 2'000)) break;
    out.latencyMs.push_back(ms(s.lastTerminalReadNs() - t0));
    s.idle(30'000'000);  // whatever else the update writes
    if (!countBytes) continue;
    if (otherCellsChanged(before, snapshot(s))) {
      ++out.mixed;
    } else {
      out.bytes.push_back(static_cast<double>(s.terminalBytes() - bytesBefore));
    }
  }
  return out;
}

void latencyFigures(const Options& o, std::vector<Row>& rows) {
  std::mt19937 rng(8);
  note("latency: " + std::to_string(o.latencySamples) +
       " step keys and replies, and the reference");
  std::vector<double> keyRef, replyRef;
  if (auto naive = startNaive(o)) {
    keyRef = keyToFrame(*naive, std::min(50, o.latencySamples), rng);
    replyRef = replyToScreen(*naive, std::min(50, o.latencySamples), kBenchRadio, false).latencyMs;
  }

  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  auto s = startAtMenu(o, configFor(2, {}, book));
  Row key{"step key to first byte of its Frequency Set frame (ms)", "median < 1, p99 < 5"};
  Row reply{"end byte of a frequency reply to the new frequency on the terminal (ms)",
            "median < 2, p99 < 10"};
  Row bytes{"bytes written to the terminal for one frequency update", "< 48"};
  if (!s) {
    key.result = reply.result = bytes.result = "the main menu never came";
    rows.insert(rows.end(), {key, reply, bytes});
    return;
  }
  // The frame goes out before the pacing wait: nothing prescribed precedes its first byte.
  const std::vector<double> k = keyToFrame(*s, o.latencySamples, rng);
  const ReplyFigures r = replyToScreen(*s, o.latencySamples, kBenchRadio, true);

  auto fill = [](Row& row, const std::vector<double>& v, const std::vector<double>& ref,
                 int decimals) {
    row.median = orDash(median(v), decimals);
    row.p99 = orDash(percentile(v, 99), decimals);
    row.n = std::to_string(v.size());
    row.reference = orDash(median(ref), decimals);
    row.ratio = ratio(median(ref), median(v));
  };
  fill(key, k, keyRef, 3);
  key.result = !k.empty() && *median(k) < 1 && *percentile(k, 99) < 5 ? "met" : "MISSED";
  key.result += " (raw: the frame precedes the pacing wait)";
  fill(reply, r.latencyMs, replyRef, 3);
  reply.result =
      !r.latencyMs.empty() && *median(r.latencyMs) < 2 && *percentile(r.latencyMs, 99) < 10
          ? "met"
          : "MISSED";
  fill(bytes, r.bytes, {}, 0);
  bytes.reference = "-";
  bytes.ratio = "-";
  bytes.result = !r.bytes.empty() && *percentile(r.bytes, 99) < 48 ? "met" : "MISSED";
  if (r.mixed) bytes.result += " (" + std::to_string(r.mixed) + " samples with the clock left out)";
  rows.insert(rows.end(), {key, reply, bytes});
}

}  // namespace bench
