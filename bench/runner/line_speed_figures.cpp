// Today's radios talk at 19200 to 115200 baud. The program set to those speeds (QUILLON_BAUD)
// beside 1200: a step key to the first byte of its frame, a reply's end byte to the screen,
// and the pace of a scan and of a run of tuning keys, which only the pacing wait may limit.
// The runner's radio answers at once on a pseudo-terminal, so what is measured is the program.

#include <random>

#include "runner/scenarios.hpp"

namespace bench {

namespace {

constexpr std::string_view kRight = "\x1b[C";
constexpr double kTickMs = 1000.0 / 18.2;
constexpr uint8_t kSetFrequency = 0x05;
constexpr int kSpeeds[] = {1200, 19200, 115200};

int64_t tickAt(int64_t ns) {
  return ns * 182 / 10'000'000'000;
}

struct Pace {
  std::vector<double> gapsMs;
  int offTick = 0;  // frames that left other than 3 or 4 ticks after the one before
};

// The frames from `mark` on: their gaps and the ticks between them.
Pace paceOf(const std::vector<SeenFrame>& frames, size_t mark) {
  Pace p;
  for (size_t i = mark + 1; i < frames.size(); ++i) {
    p.gapsMs.push_back(static_cast<double>(frames[i].startNs - frames[i - 1].startNs) / 1e6);
    const int64_t ticks = tickAt(frames[i].startNs) - tickAt(frames[i - 1].startNs);
    if (ticks < 3 || ticks > 4) ++p.offTick;
  }
  return p;
}

// A step key held down: repeated every 30 ms, as a keyboard's auto-repeat does, for the window.
// Presses that come while the last one's frame is still in its pacing wait are one occurrence.
Pace tuningRun(Session& s, double seconds) {
  const size_t mark = s.radio().frames().size();
  const int64_t end = nowNs() + static_cast<int64_t>(seconds * 1e9);
  while (nowNs() < end) {
    s.type(kRight);
    s.idle(30'000'000);
  }
  s.idle(300'000'000);
  std::vector<SeenFrame> sets;
  for (size_t i = mark; i < s.radio().frames().size(); ++i) {
    const SeenFrame& f = s.radio().frames()[i];
    if (f.bytes.size() > 4 && f.bytes[4] == kSetFrequency) sets.push_back(f);
  }
  return paceOf(sets, 0);
}

// A scan with no dwell over two entries: Frequency Set and Mode Set in turn.
Pace scanRun(const Options& o, int gaps) {
  const std::vector<BookEntry> book = {{1, 7.05, "LSB"}, {2, 14.2, "USB"}};
  auto s = startAtMenu(o, configFor(0, {1, 2}, book));
  if (!s) return {};
  const size_t mark = s->radio().frames().size();
  s->type("9");
  s->waitUntil([&] { return s->radio().frames().size() > mark + static_cast<size_t>(gaps); },
               static_cast<int>((gaps + 5) * 4 * kTickMs) + 5'000);
  s->type("\x1b");
  std::vector<SeenFrame> frames(s->radio().frames().begin() + static_cast<long>(mark),
                                s->radio().frames().end());
  if (frames.size() > static_cast<size_t>(gaps) + 1) frames.resize(static_cast<size_t>(gaps) + 1);
  return paceOf(frames, 0);
}

std::string paceText(const Pace& p) {
  return "median gap " + orDash(median(p.gapsMs), 1) + " ms, " + std::to_string(p.offTick) +
         " of " + std::to_string(p.gapsMs.size()) + " off the 3-4 ticks";
}

}  // namespace

void lineSpeedFigures(const Options& o, std::vector<Row>& rows) {
  const int samples = std::min(o.latencySamples, 100);
  const int gaps = o.full ? 100 : 40;
  const double holdSeconds = o.full ? 10 : 4;
  note("line speeds: 1200, 19200 and 115200 baud side by side, " + std::to_string(samples) +
       " keys and replies each in alternating blocks, a key held " + fixed(holdSeconds, 0) +
       " s and a scan of " + std::to_string(gaps) + " gaps");
  std::mt19937 rng(8);
  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  std::vector<Options> options;
  std::vector<std::unique_ptr<Session>> sessions;
  for (int speed : kSpeeds) {
    Options v = o;
    v.environment = {"QUILLON_BAUD=" + std::to_string(speed)};
    options.push_back(v);
    sessions.push_back(startAtMenu(v, configFor(2, {}, book)));
    if (!sessions.back()) {
      Row row{"line speeds", "-"};
      row.result = "the main menu never came at " + std::to_string(speed) + " baud";
      rows.push_back(row);
      return;
    }
  }
  // In blocks, speed after speed, so that a busy moment of the machine falls on all alike.
  constexpr int kBlock = 10;
  std::vector<std::vector<double>> keys(3), replies(3);
  for (int done = 0; done < samples; done += kBlock) {
    for (size_t k = 0; k < sessions.size(); ++k) {
      const auto a = keyToFrame(*sessions[k], kBlock, rng);
      const auto b = replyToScreen(*sessions[k], kBlock, kBenchRadio, false).latencyMs;
      keys[k].insert(keys[k].end(), a.begin(), a.end());
      replies[k].insert(replies[k].end(), b.begin(), b.end());
    }
  }
  for (size_t k = 0; k < sessions.size(); ++k) {
    const int speed = kSpeeds[k];
    const std::string at = " at " + std::to_string(speed) + " baud";
    Row key{"step key to first byte of its Frequency Set frame" + at + " (ms)",
            speed == 1200 ? "for the faster lines" : "within 1.2x of 1200 baud"};
    Row reply{"end byte of a frequency reply to the new frequency on the terminal" + at + " (ms)",
              key.target};
    Row tuning{"a step key held down (auto-repeat every 30 ms)" + at,
               "each frame 3 or 4 ticks after the one before"};
    Row scan{"scan with no dwell" + at, "each frame 3 or 4 ticks after the one before"};
    const Pace t = tuningRun(*sessions[k], holdSeconds);
    sessions[k].reset();
    const Pace p = scanRun(options[k], gaps);
    auto fill = [&](Row& row, const std::vector<double>& values, const std::vector<double>& ref) {
      row.median = orDash(median(values), 3);
      row.p99 = orDash(percentile(values, 99), 3);
      row.n = std::to_string(values.size());
      if (speed == 1200) {
        row.result = "the reference";
        return;
      }
      row.reference = "1200 baud " + orDash(median(ref), 3);
      if (!median(values) || !median(ref)) return;
      const double times = *median(values) / *median(ref);
      row.ratio = fixed(times, 2) + "x 1200 baud";
      row.result = times <= 1.2 ? "met" : "MISSED (" + fixed(times, 2) + "x)";
    };
    fill(key, keys[k], keys[0]);
    fill(reply, replies[k], replies[0]);
    for (auto [row, pace] : {std::pair<Row*, const Pace*>{&tuning, &t}, {&scan, &p}}) {
      row->median = paceText(*pace);
      row->n = std::to_string(pace->gapsMs.size()) + " gaps";
      row->result = pace->gapsMs.size() >= 2 && pace->offTick == 0 ? "met" : "MISSED";
    }
    rows.insert(rows.end(), {key, reply, tuning, scan});
  }
}

}  // namespace bench
