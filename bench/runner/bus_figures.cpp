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

// The program's 18.2 Hz clock on the same monotonic time line: tick k starts at
// k * 10^10 / 182 ns, rounded up.
int64_t tickAt(int64_t ns) {
  return ns * 182 / 10'000'000'000;
}
int64_t tickStartNs(int64_t tick) {
  return (tick * 10'000'000'000 + 181) / 182;
}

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
  std::vector<double> gaps, lateness;
  int outside = 0, offTick = 0;
  for (size_t i = mark; i < std::min(frames.size(), wanted); ++i) {
    // A frame leaves when its predecessor's wait ends at a tick boundary: it is judged by the
    // tick it left in and how late after that boundary, which a loaded machine stretches by a
    // millisecond or two without making the run any less right.
    const int64_t tick = tickAt(frames[i].startNs);
    lateness.push_back(static_cast<double>(frames[i].startNs - tickStartNs(tick)) / 1e6);
    if (i == mark) continue;
    const double gap = static_cast<double>(frames[i].startNs - frames[i - 1].startNs) / 1e6;
    gaps.push_back(gap);
    if (gap < lowMs - kToleranceMs || gap > highMs + kToleranceMs) ++outside;
    const int64_t ticks = tick - tickAt(frames[i - 1].startNs);
    if (ticks < pacingCount + 3 || ticks > pacingCount + 4) ++offTick;
  }
  row.median = orDash(median(gaps), 2);
  row.p99 = orDash(percentile(gaps, 99), 2);
  row.n = std::to_string(gaps.size());
  row.reference = gaps.empty() ? "-"
                               : "min " + fixed(*percentile(gaps, 0), 2) + ", max " +
                                     fixed(*percentile(gaps, 100), 2);
  row.ratio = "-";
  row.result = "for scale (" + std::to_string(outside) + " outside the window)";
  Row late{"pacing: each frame's lateness after its tick boundary, PacingCount " +
               std::to_string(pacingCount) + " (ms)",
           "every frame " + std::to_string(pacingCount + 3) + " or " +
               std::to_string(pacingCount + 4) + " ticks after the one before"};
  late.median = orDash(median(lateness), 3);
  late.p99 = orDash(percentile(lateness, 99), 3);
  late.n = std::to_string(lateness.size());
  late.reference = "max " + orDash(percentile(lateness, 100), 3);
  late.result = gaps.size() == static_cast<size_t>(o.pacingGaps) && offTick == 0
                    ? "met"
                    : "MISSED (" + std::to_string(offTick) + " frames in another tick)";
  rows.push_back(row);
  rows.push_back(late);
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

}  // namespace

void pacingFigures(const Options& o, std::vector<Row>& rows) {
  pacing(o, 0, rows);
  pacing(o, 3, rows);
}

namespace {

struct FloodRun {
  std::optional<double> cpuTicks;  // whole CPU window, from utime + stime
  std::optional<double> cpuNs;     // the same from schedstat
  std::vector<double> cpuSlices, rssKiB, latency;
  int missing = 0, overtaken = 0;
  bool lastShown = false;
  int64_t bytes = 0;
};

// Broadcasts at the line rate for `seconds`; CPU over the first cpuSeconds, every frame's end
// byte to its frequency on screen, the resident set every second.
FloodRun runFlood(Session& s, double seconds, double cpuSeconds) {
  FloodRun run;
  std::vector<FloodFrame> frames;
  size_t pending = 0;  // the first frame not yet shown
  s.onTerminal = [&](int64_t t) {
    const std::string now = s.text(1, 43, 17);
    for (size_t k = frames.size(); k-- > pending;) {
      if (frames[k].endNs == 0 || frames[k].text != now) continue;
      frames[k].shownNs = t;
      run.overtaken += static_cast<int>(k - pending);
      pending = k + 1;
      break;
    }
  };

  const int64_t start = nowNs() + 10'000'000;
  const int64_t cpuEnd = start + static_cast<int64_t>(cpuSeconds * 1e9);
  const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
  std::optional<ProcessFigures> cpuFirst, cpuLast;
  int64_t cpuFirstNs = 0, cpuLastNs = 0;
  int64_t sliceStart = start, sliceEndNext = start + 1'000'000'000;
  std::optional<ProcessFigures> sliceFirst;
  Broadcasts broadcasts;
  for (int64_t i = 0;; ++i) {
    const int64_t due = start + i * kByteNs;
    if (due > end) break;
    while (nowNs() < due) s.pump(due);
    const bool frameStarts = broadcasts.atFrameStart();
    const uint8_t b = broadcasts.next();
    if (frameStarts) frames.push_back({0, 0, frequencyField(broadcasts.hz())});
    const int64_t written = s.busWrite({b});
    ++run.bytes;
    if (broadcasts.atFrameStart()) frames.back().endNs = written;
    if (!cpuFirst) {
      cpuFirst = sliceFirst = readProcess(s.pid());
      cpuFirstNs = written;
    }
    if (written >= sliceEndNext) {
      const auto now = readProcess(s.pid());
      if (now && sliceFirst) {
        if (written <= cpuEnd + 1'000'000'000)
          run.cpuSlices.push_back(cpuPercent(*sliceFirst, *now, written - sliceStart));
        run.rssKiB.push_back(static_cast<double>(now->vmRssKiB));
      }
      sliceFirst = now;
      sliceStart = written;
      sliceEndNext = written + 1'000'000'000;
    }
    if (!cpuLast && written >= cpuEnd) {
      cpuLast = readProcess(s.pid());
      cpuLastNs = written;
    }
  }
  s.idle(100'000'000);     // the last frame's display
  s.onTerminal = nullptr;  // it refers to this function's frames
  if (cpuFirst && cpuLast) {
    run.cpuTicks = tickPercent(*cpuFirst, *cpuLast, cpuLastNs - cpuFirstNs);
    run.cpuNs = cpuPercent(*cpuFirst, *cpuLast, cpuLastNs - cpuFirstNs);
  }

  // Frames still being written at the end have no end time; they are not counted.
  const FloodFrame* lastWhole = nullptr;
  for (const FloodFrame& f : frames) {
    if (f.endNs == 0) continue;
    lastWhole = &f;
    if (f.shownNs == 0) {
      ++run.missing;
    } else {
      run.latency.push_back(static_cast<double>(f.shownNs - f.endNs) / 1e6);
    }
  }
  run.lastShown = lastWhole != nullptr && lastWhole->shownNs != 0 &&
                  lastWhole->shownNs - lastWhole->endNs < 10'000'000;
  return run;
}

// Monitoring on ("x"), its header written and row 2 cleared for the traffic.
bool monitorOn(Session& s) {
  s.type("x");
  s.idle(300'000'000);
  return true;
}

void latencyRow(Row& shown, const FloodRun& run) {
  shown.median = orDash(median(run.latency), 3);
  shown.p99 = orDash(percentile(run.latency, 99), 3);
  shown.n = std::to_string(run.latency.size());
  shown.reference = "max " + orDash(percentile(run.latency, 100), 3);
  const bool allShown = run.missing == 0 && run.overtaken == 0 && run.lastShown;
  const bool fast = percentile(run.latency, 99).value_or(99) < 1;
  shown.result = std::string(allShown && fast ? "met" : "MISSED") + " (" +
                 std::to_string(run.missing) + " never shown, " + std::to_string(run.overtaken) +
                 " overtaken, last " + (run.lastShown ? "shown in time" : "late") + ")";
}

void privateRow(Row& row, const std::optional<ProcessFigures>& f) {
  if (!f) return;
  row.median = std::to_string(f->privateDirtyKiB);
  row.reference = "clean private " + std::to_string(f->privateCleanKiB) + " KiB, RSS " +
                  std::to_string(f->vmRssKiB) + " KiB";
  row.n = "1";
  row.result = f->privateDirtyKiB < 512
                   ? "met"
                   : "MISSED by " + std::to_string(f->privateDirtyKiB - 511) + " KiB";
}

}  // namespace

void floodFigures(const Options& o, std::vector<Row>& rows) {
  note("flood: transceive broadcasts at 1200 baud for " + fixed(o.longFloodSeconds, 0) +
       " s (latency over the first " + fixed(o.floodSeconds, 0) +
       " s), then with monitoring on, then under strace");
  Row shown{"flood: end byte of each broadcast to its frequency on the terminal (ms)",
            "p99 < 1, every one shown"};
  Row shownMon{"flood, monitoring on: end byte to its frequency on the terminal (ms)",
               "p99 < 1, every one shown"};
  Row growth{"flood: resident memory growth over " + fixed(o.longFloodSeconds, 0) + " s (KiB)",
             "none"};
  Row menuPeak{"peak resident memory at the main menu (MiB)", "< 8"};
  Row floodPeak{"peak resident memory after a " + fixed(o.longFloodSeconds, 0) + " s flood (MiB)",
                "< 8, equal to the main menu"};
  Row menuPrivate{"private memory at the main menu (Private_Dirty, KiB)", "< 512"};
  Row floodPrivate{
      "private memory after a " + fixed(o.longFloodSeconds, 0) + " s flood (Private_Dirty, KiB)",
      "< 512"};
  Row calls{"system calls per received byte, flood, monitoring off (" + fixed(o.syscallSeconds, 0) +
                " s under strace)",
            "<= 3"};
  Row callsMon{"system calls per received byte, flood, monitoring on (" +
                   fixed(o.syscallSeconds, 0) + " s under strace)",
               "<= 3"};
  auto all = [&] {
    rows.insert(rows.end(), {shown, shownMon, growth, menuPeak, floodPeak, menuPrivate,
                             floodPrivate, calls, callsMon});
  };

  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  auto s = startAtMenu(o, configFor(2, {}, book));
  if (!s) {
    shown.result = "the main menu never came";
    all();
    return;
  }
  const auto atMenu = readProcess(s->pid());
  const std::string menuAreas = largestPrivate(s->pid(), 6);
  const FloodRun run = runFlood(*s, o.longFloodSeconds, o.floodSeconds);
  const auto afterFlood = readProcess(s->pid());
  latencyRow(shown, run);
  privateRow(menuPrivate, atMenu);
  menuPrivate.reference += "; largest: " + menuAreas;
  privateRow(floodPrivate, afterFlood);

  if (!run.rssKiB.empty()) {
    const double first = run.rssKiB.front(), last = run.rssKiB.back();
    growth.median = fixed(last - first, 0);
    growth.p99 = "max RSS " + fixed(*percentile(run.rssKiB, 100), 0);
    growth.n = std::to_string(run.rssKiB.size()) + " x 1 s";
    growth.reference = "first " + fixed(first, 0);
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

  // Monitoring on: a trace line in MONITOR.QLN and row 2 for every frame, the time on row 3.
  auto m = startAtMenu(o, configFor(2, {}, book));
  if (m && monitorOn(*m)) {
    const FloodRun mon = runFlood(*m, o.floodSeconds, o.floodSeconds);
    latencyRow(shownMon, mon);
  }

  // The same flood under strace, which slows the program but counts every call.
  auto fillCalls = [&](Row& row, Session& t) {
    int64_t bytes = 0;
    const auto counts =
        countSyscalls(t, [&] { bytes = runFlood(t, o.syscallSeconds, o.syscallSeconds).bytes; });
    if (!counts || bytes == 0) {
      row.result = "strace could not attach";
      return;
    }
    const double perByte = static_cast<double>(totalCalls(*counts)) / static_cast<double>(bytes);
    row.median = fixed(perByte, 2);
    row.n = std::to_string(bytes) + " bytes";
    std::string parts;
    for (const auto& [name, n] : *counts) {
      if (!parts.empty()) parts += ", ";
      parts += name + " " + fixed(static_cast<double>(n) / static_cast<double>(bytes), 2);
    }
    row.reference = parts;
    row.result = perByte <= 3 ? "met" : "MISSED";
  };
  if (auto t = startAtMenu(o, configFor(2, {}, book))) {
    fillCalls(calls, *t);
    if (monitorOn(*t)) fillCalls(callsMon, *t);
  }
  all();
}

}  // namespace bench
