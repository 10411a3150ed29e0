// The bus side: the gaps between consecutive frames of SendCommand for PacingCount 0 and 3, and
// a flood of transceive broadcasts at the full line rate (CPU, how soon each frequency is on
// the screen, memory).

#include <algorithm>

#include "runner/scenarios.hpp"

namespace bench {

namespace {

constexpr double kTickMs = 1000.0 / 18.2;
constexpr double kToleranceMs = 2;
constexpr int64_t kByteNs = 1'000'000'000 / 120;  // 1200 baud, 10 bits a byte

// Hearts on row 3: one for each serial error absorbed.
int hearts(const Session& s) {
  int n = 0;
  for (int c = 1; c <= e2e::kCols; ++c) n += s.screen().cell(3, c).ch == U'\u2665';
  return n;
}

// Serial I/O errors the program absorbs, one per unplugged device, each adding a pacing tick.
bool absorbSerialErrors(Session& s, int count) {
  const std::string port = "Opening COM port  1";
  for (int i = 0; i < count; ++i) {
    s.replug();
    // The port step writes over the main screen, which is drawn again once the new device is
    // open, with one more heart.
    const bool back = s.waitUntil(
        [&] {
          return hearts(s) == i + 1 && s.text(12, 12, static_cast<int>(port.size())) != port &&
                 s.text(15, 29, static_cast<int>(std::string(kMenuPrompt).size())) == kMenuPrompt;
        },
        10'000);
    if (!back) {
      note("pacing: unplugging " + std::to_string(i + 1) + " did not lead back to the menu:\n" +
           s.screen().dump());
      return false;
    }
  }
  s.idle(300'000'000);
  return true;
}

void pacing(const Options& o, int pacingCount, std::vector<Row>& rows) {
  const double lowMs = (pacingCount + 3) * kTickMs, highMs = (pacingCount + 4) * kTickMs;
  Row row{"gap between consecutive SendCommand frames, PacingCount " + std::to_string(pacingCount) +
              " (ms)",
          "all in " + fixed(lowMs, 1) + " to " + fixed(highMs, 1) + " +/- 2"};
  note("pacing: " + std::to_string(o.pacingGaps) + " gaps with PacingCount " +
       std::to_string(pacingCount));
  // A scan with no dwell sends Frequency Set and Mode Set in turn, nothing else in between.
  const std::vector<BookEntry> book = {{1, 7.05, "LSB"}, {2, 14.2, "USB"}};
  auto s = startAtMenu(o, configFor(0, {1, 2}, book));
  if (!s || !absorbSerialErrors(*s, pacingCount)) {
    row.result = "did not reach the scan";
    rows.push_back(row);
    return;
  }
  const size_t mark = s->radio().frames().size();
  s->type("9");
  const size_t wanted = mark + static_cast<size_t>(o.pacingGaps) + 1;
  const int timeoutMs = static_cast<int>((o.pacingGaps + 10) * highMs) + 5'000;
  if (!s->waitUntil([&] { return s->radio().frames().size() >= wanted; }, timeoutMs)) {
    note("pacing: the scan stopped after " + std::to_string(s->radio().frames().size() - mark) +
         " frames; the screen:\n" + s->screen().dump());
  }
  s->type("\x1b");
  const auto& frames = s->radio().frames();
  std::vector<double> gaps;
  int outside = 0;
  for (size_t i = mark + 1; i < std::min(frames.size(), wanted); ++i) {
    const double gap = static_cast<double>(frames[i].startNs - frames[i - 1].startNs) / 1e6;
    gaps.push_back(gap);
    if (gap < lowMs - kToleranceMs || gap > highMs + kToleranceMs) ++outside;
  }
  row.median = orDash(median(gaps), 2);
  row.p99 = orDash(percentile(gaps, 99), 2);
  row.n = std::to_string(gaps.size());
  row.reference = gaps.empty() ? "-"
                               : "min " + fixed(*percentile(gaps, 0), 2) + ", max " +
                                     fixed(*percentile(gaps, 100), 2);
  row.ratio = "-";
  row.result = gaps.size() == static_cast<size_t>(o.pacingGaps) && outside == 0
                   ? "met"
                   : "MISSED (" + std::to_string(outside) + " outside)";
  rows.push_back(row);
}

// Transceive broadcasts of a dial turning 10 Hz a frame, handed out a byte at a time.
class Broadcasts {
 public:
  bool atFrameStart() const { return pending_.empty(); }
  uint8_t next() {
    if (pending_.empty()) {
      hz_ += 10;
      pending_ = frame(0x00, kBenchRadio, 0x00, bcdFrequency(hz_, kBenchRadio));
      std::reverse(pending_.begin(), pending_.end());  // taken from the back
    }
    const uint8_t b = pending_.back();
    pending_.pop_back();
    return b;
  }
  // The frequency of the frame now going out.
  int64_t hz() const { return hz_; }

 private:
  std::vector<uint8_t> pending_;
  int64_t hz_ = 14'000'000;
};

struct FloodFrame {
  int64_t endNs = 0;  // its end byte written
  int64_t shownNs = 0;
  std::string text;
};

// Broadcasts at the line rate for the window; the CPU share over it from schedstat (else ticks).
std::optional<double> floodCpu(Session& s, double seconds) {
  const auto first = readProcess(s.pid());
  const int64_t start = nowNs();
  Broadcasts broadcasts;
  for (int64_t i = 0;; ++i) {
    const int64_t due = start + i * kByteNs;
    if (due > start + static_cast<int64_t>(seconds * 1e9)) break;
    while (nowNs() < due) s.pump(due);
    s.busWrite({broadcasts.next()});
  }
  const auto last = readProcess(s.pid());
  if (!first || !last) return std::nullopt;
  return cpuPercent(*first, *last, nowNs() - start);
}

}  // namespace

void pacingFigures(const Options& o, std::vector<Row>& rows) {
  pacing(o, 0, rows);
  pacing(o, 3, rows);
}

void floodFigures(const Options& o, std::vector<Row>& rows) {
  note("flood: transceive broadcasts at 1200 baud for " + fixed(o.longFloodSeconds, 0) +
       " s (CPU and latency over the first " + fixed(o.floodSeconds, 0) + " s)");
  Row cpu{"CPU during a transceive flood at the line rate (% of a core, " +
              fixed(o.floodSeconds, 0) + " s)",
          "< 1 %"};
  Row shown{"flood: end byte of each broadcast to its frequency on the terminal (ms)",
            "every one < 10"};
  Row growth{"flood: resident memory growth over " + fixed(o.longFloodSeconds, 0) + " s (KiB)",
             "none"};
  Row menuPeak{"peak resident memory at the main menu (MiB)", "< 8"};
  Row floodPeak{"peak resident memory after a " + fixed(o.longFloodSeconds, 0) + " s flood (MiB)",
                "< 8, equal to the main menu"};

  // The floor: a loop that blocks in poll() and does the least with each byte.
  std::optional<double> floor;
  if (auto naive = startNaive(o, true)) floor = floodCpu(*naive, std::min(10.0, o.floodSeconds));

  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  auto s = startAtMenu(o, configFor(2, {}, book));
  if (!s) {
    cpu.result = "the main menu never came";
    rows.insert(rows.end(), {cpu, shown, growth, menuPeak, floodPeak});
    return;
  }
  const auto atMenu = readProcess(s->pid());

  std::vector<FloodFrame> frames;
  size_t pending = 0;  // the first frame not yet shown
  int overtaken = 0;   // frames whose frequency never appeared because a later one did first
  s->onTerminal = [&](int64_t t) {
    const std::string now = s->text(1, 43, 17);
    for (size_t k = frames.size(); k-- > pending;) {
      if (frames[k].endNs == 0 || frames[k].text != now) continue;
      frames[k].shownNs = t;
      overtaken += static_cast<int>(k - pending);
      pending = k + 1;
      break;
    }
  };

  const int64_t start = nowNs() + 10'000'000;
  const int64_t cpuEnd = start + static_cast<int64_t>(o.floodSeconds * 1e9);
  const int64_t end = start + static_cast<int64_t>(o.longFloodSeconds * 1e9);
  std::optional<ProcessFigures> cpuFirst, cpuLast;
  std::vector<double> cpuSlices, rssKiB;
  int64_t sliceStart = start, sliceEndNext = start + 1'000'000'000;
  std::optional<ProcessFigures> sliceFirst;
  Broadcasts broadcasts;
  for (int64_t i = 0;; ++i) {
    const int64_t due = start + i * kByteNs;
    if (due > end) break;
    while (nowNs() < due) s->pump(due);
    const bool frameStarts = broadcasts.atFrameStart();
    const uint8_t b = broadcasts.next();
    if (frameStarts) frames.push_back({0, 0, frequencyField(broadcasts.hz())});
    const int64_t written = s->busWrite({b});
    if (broadcasts.atFrameStart()) frames.back().endNs = written;
    if (!cpuFirst) cpuFirst = sliceFirst = readProcess(s->pid());
    if (written >= sliceEndNext) {
      const auto now = readProcess(s->pid());
      if (now && sliceFirst) {
        if (written <= cpuEnd + 1'000'000'000)
          cpuSlices.push_back(cpuPercent(*sliceFirst, *now, written - sliceStart));
        rssKiB.push_back(static_cast<double>(now->vmRssKiB));
      }
      sliceFirst = now;
      sliceStart = written;
      sliceEndNext = written + 1'000'000'000;
    }
    if (!cpuLast && written >= cpuEnd) cpuLast = readProcess(s->pid());
  }
  s->idle(100'000'000);     // the last frame's display
  s->onTerminal = nullptr;  // it refers to this function's frames
  const auto afterFlood = readProcess(s->pid());

  // Frames still being written at the end have no end time; they are not counted.
  std::vector<double> latency;
  int missing = 0;
  for (const FloodFrame& f : frames) {
    if (f.endNs == 0) continue;
    if (f.shownNs == 0) {
      ++missing;
    } else {
      latency.push_back(static_cast<double>(f.shownNs - f.endNs) / 1e6);
    }
  }
  // The last frame written whole (the flood may end inside one).
  const FloodFrame* lastWhole = nullptr;
  for (const FloodFrame& f : frames) {
    if (f.endNs != 0) lastWhole = &f;
  }
  const bool lastShown = lastWhole != nullptr && lastWhole->shownNs != 0 &&
                         lastWhole->shownNs - lastWhole->endNs < 10'000'000;
  if (cpuFirst && cpuLast) {
    const double total =
        tickPercent(*cpuFirst, *cpuLast, static_cast<int64_t>(o.floodSeconds * 1e9));
    cpu.median = orDash(median(cpuSlices), 3) + " (whole window " + fixed(total, 3) + ")";
    cpu.p99 = orDash(percentile(cpuSlices, 99), 3);
    cpu.n = std::to_string(cpuSlices.size()) + " x 1 s";
    // The target is over the window; single seconds are given for the spread.
    cpu.result = total < 1 ? "met" : "MISSED";
  }
  cpu.reference = "busy loop 100 %; blocking floor " + orDash(floor, 3) + " %";
  cpu.ratio = ratio(100.0, median(cpuSlices)) + " (floor " + ratio(floor, median(cpuSlices)) + ")";

  shown.median = orDash(median(latency), 3);
  shown.p99 = orDash(percentile(latency, 99), 3);
  shown.n = std::to_string(latency.size());
  shown.reference = "max " + orDash(percentile(latency, 100), 3);
  shown.ratio = "-";
  const bool allFast = missing == 0 && overtaken == 0 && percentile(latency, 100).value_or(99) < 10;
  shown.result = std::string(allFast && lastShown ? "met" : "MISSED") + " (" +
                 std::to_string(missing) + " never shown, " + std::to_string(overtaken) +
                 " overtaken, last " + (lastShown ? "shown in time" : "late") + ")";

  if (!rssKiB.empty()) {
    const double first = rssKiB.front(), last = rssKiB.back();
    growth.median = fixed(last - first, 0);
    growth.p99 = "max RSS " + fixed(*percentile(rssKiB, 100), 0);
    growth.n = std::to_string(rssKiB.size()) + " x 1 s";
    growth.reference = "first " + fixed(first, 0);
    growth.ratio = "-";
    growth.result = last <= first ? "met" : "MISSED";
  }
  if (atMenu && afterFlood) {
    const double menuMiB = static_cast<double>(atMenu->vmHwmKiB) / 1024;
    const double floodMiB = static_cast<double>(afterFlood->vmHwmKiB) / 1024;
    menuPeak.median = fixed(menuMiB, 2);
    menuPeak.n = "1";
    menuPeak.result = menuMiB < 8 ? "met" : "MISSED";
    floodPeak.median = fixed(floodMiB, 2);
    floodPeak.n = "1";
    floodPeak.reference = "main menu " + fixed(menuMiB, 2);
    floodPeak.result =
        floodMiB < 8 && afterFlood->vmHwmKiB == atMenu->vmHwmKiB
            ? "met"
            : (floodMiB < 8 ? "below 8 MiB, grew by " +
                                  std::to_string(afterFlood->vmHwmKiB - atMenu->vmHwmKiB) + " KiB"
                            : "MISSED");
  }
  rows.insert(rows.end(), {cpu, shown, growth, menuPeak, floodPeak});
}

}  // namespace bench
