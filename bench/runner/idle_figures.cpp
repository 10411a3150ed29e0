// CPU while the program waits: at the main menu, in a LineEditor prompt, in a paused scan and
// in a scan dwell, against the busy-polling reference.

#include "runner/scenarios.hpp"

namespace bench {

namespace {

struct IdleState {
  std::string name;
  std::optional<std::string> config;
  // Brings the program from its main menu into the state; false when it did not get there.
  bool (*enter)(Session&);
};

bool atMenu(Session&) {
  return true;
}

bool inLineEditor(Session& s) {
  s.type("2");
  return s.waitText(23, 29, "Input Memory Number: ");
}

bool scanning(Session& s, size_t frames) {
  const size_t mark = s.radio().frames().size();
  s.type("9");
  if (!s.waitText(23, 1, "Press ESC to end Scan")) return false;
  return s.waitUntil([&] { return s.radio().frames().size() >= mark + frames; }, 10'000);
}

bool inPausedScan(Session& s) {
  if (!scanning(s, 4)) return false;
  s.type("p");
  // Paused at the next position: the bus falls quiet.
  s.idle(1'000'000'000);
  const size_t mark = s.radio().frames().size();
  s.idle(500'000'000);
  return s.radio().frames().size() == mark;
}

bool inScanDwell(Session& s) {
  if (!scanning(s, 2)) return false;  // the frequency and the mode of the first entry
  s.idle(400'000'000);                // past the mode's pacing wait: the dwell has begun
  return true;
}

}  // namespace

void idleFigures(const Options& o, std::vector<Row>& rows) {
  const std::vector<BookEntry> book = {{1, 7.05, "LSB"}, {2, 14.2, "USB"}};
  const std::vector<IdleState> states = {
      {"main menu", configFor(2, {}, book), atMenu},
      {"LineEditor prompt", configFor(2, {}, book), inLineEditor},
      {"paused scan", configFor(0, {1, 2}, book), inPausedScan},
      // A dwell longer than the window, so that the whole window is spent in it.
      {"scan dwell", configFor(3600, {1}, book), inScanDwell},
  };

  note("reference: busy-polling loop for " + fixed(o.naiveSeconds, 0) + " s");
  std::optional<double> reference;
  std::vector<double> refSlices;
  if (auto naive = startNaive(o)) reference = cpuOverWindow(*naive, o.naiveSeconds, 1, refSlices);

  const double slice = o.idleSeconds >= 30 ? 10 : o.idleSeconds / 2;
  for (const IdleState& st : states) {
    note("idle CPU: " + st.name + " for " + fixed(o.idleSeconds, 0) + " s");
    Row row;
    row.figure = "CPU idle, " + st.name + " (% of a core, " + fixed(o.idleSeconds, 0) + " s)";
    row.target = "< 0.2 %";
    auto s = startAtMenu(o, st.config);
    if (!s || !st.enter(*s)) {
      row.result = "did not reach the state";
      rows.push_back(row);
      continue;
    }
    const size_t framesBefore = s->radio().frames().size();
    std::vector<double> slices;
    const std::optional<double> total = cpuOverWindow(*s, o.idleSeconds, slice, slices);
    const size_t framesSent = s->radio().frames().size() - framesBefore;
    row.median = orDash(median(slices), 4) + " (whole window " + orDash(total, 4) + ")";
    row.p99 = orDash(percentile(slices, 99), 4);
    row.n = std::to_string(slices.size()) + " x " + fixed(slice, 0) + " s";
    row.reference = orDash(reference, 1, " %");
    row.ratio = ratio(reference, median(slices));
    row.result =
        total && *total < 0.2 && percentile(slices, 99).value_or(1) < 0.2 ? "met" : "MISSED";
    if (framesSent) row.result += " (" + std::to_string(framesSent) + " frames sent in window!)";
    rows.push_back(row);
  }
}

}  // namespace bench
