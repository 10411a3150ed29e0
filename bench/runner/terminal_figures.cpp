// What the terminal is sent, on three terminal types: the bytes of one frequency update, of one
// clock refresh and of a full paint of the main screen; what those take on a 9600-baud serial
// console; and the write() calls and signal-handler changes each update costs.

#include "runner/scenarios.hpp"

namespace bench {

namespace {

constexpr const char* kTerminals[] = {"xterm-256color", "linux", "screen"};
constexpr double kConsoleBaud = 9600;  // 10 bits a byte on the line

double consoleMs(double bytes) {
  return bytes * 10 / kConsoleBaud * 1000;
}

int changedCells(const std::vector<e2e::Row>& a, const std::vector<e2e::Row>& b) {
  int n = 0;
  for (size_t r = 0; r < a.size(); ++r) {
    for (size_t c = 0; c < a[r].size(); ++c) n += !(a[r][c] == b[r][c]);
  }
  return n;
}

// Bytes of clock refreshes that changed one cell (the tens of the seconds); refreshes that
// changed more (a new minute) are left out.
std::vector<double> clockBytes(Session& s, int samples) {
  std::vector<double> out;
  for (int tries = 0; static_cast<int>(out.size()) < samples && tries < samples * 2; ++tries) {
    const auto before = snapshot(s);
    const std::string time = s.text(1, 1, 80);
    const uint64_t bytesBefore = s.terminalBytes();
    if (!s.waitUntil([&] { return s.text(1, 1, 80) != time; }, 11'000)) break;
    s.idle(30'000'000);
    if (changedCells(before, snapshot(s)) == 1) {
      out.push_back(static_cast<double>(s.terminalBytes() - bytesBefore));
    }
  }
  return out;
}

void fillBytes(Row& row, const std::vector<double>& v, double limit, bool below) {
  row.median = orDash(median(v), 0);
  row.p99 = orDash(percentile(v, 99), 0);
  row.n = std::to_string(v.size());
  row.reference = "max " + orDash(percentile(v, 100), 0);
  const double worst = percentile(v, 100).value_or(1e9);
  const bool met = below ? worst < limit : worst <= limit;
  row.result = v.empty() ? "no samples"
               : met     ? "met"
                         : "MISSED by " + fixed(worst - limit + (below ? 1 : 0), 0) + " bytes";
}

}  // namespace

void terminalFigures(const Options& o, std::vector<Row>& rows) {
  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  for (const char* term : kTerminals) {
    const std::string t = std::string(" (") + term + ")";
    note("terminal: " + std::string(term) + ": " + std::to_string(o.latencySamples) +
         " frequency updates, " + std::to_string(o.clockSamples) + " clock refreshes, a repaint");
    Row freq{"bytes for one frequency update, 1 to 3 digits" + t, "<= 16"};
    Row clock{"bytes for one clock refresh of one digit" + t, "<= 15"};
    Row paint{"bytes for a full paint of the main screen (menu c)" + t, "< 1200"};
    Row freqBaud{"9600-baud console: one frequency update, largest (ms)" + t, "< 17"};
    Row paintBaud{"9600-baud console: a full paint of the main screen (s)" + t, "< 1.3"};
    Row calls{"write() calls per update; signal handler or mask changes per update" + t, "1; 0"};
    auto s = startAtMenu(o, configFor(2, {}, book), true, term);
    if (!s) {
      freq.result = "the main menu never came";
      rows.insert(rows.end(), {freq, clock, paint, freqBaud, paintBaud, calls});
      continue;
    }
    const ReplyFigures r = replyToScreen(*s, o.latencySamples, kBenchRadio, true);
    fillBytes(freq, r.bytes, 16, false);
    if (r.mixed) freq.result += " (" + std::to_string(r.mixed) + " with the clock left out)";

    const std::vector<double> c = clockBytes(*s, o.clockSamples);
    fillBytes(clock, c, 15, false);

    // The repaint: "c" at the main menu draws everything again, whatever the terminal shows.
    std::vector<double> p;
    for (int i = 0; i < 3; ++i) {
      s->idle(300'000'000);
      const uint64_t before = s->terminalBytes();
      s->type("c");
      s->idle(300'000'000);
      p.push_back(static_cast<double>(s->terminalBytes() - before));
    }
    fillBytes(paint, p, 1200, true);

    if (auto worst = percentile(r.bytes, 100)) {
      freqBaud.median = fixed(consoleMs(*worst), 2);
      freqBaud.n = "from " + fixed(*worst, 0) + " bytes";
      freqBaud.result = consoleMs(*worst) < 17 ? "met" : "MISSED";
    }
    if (auto worst = percentile(p, 100)) {
      paintBaud.median = fixed(consoleMs(*worst) / 1000, 3);
      paintBaud.n = "from " + fixed(*worst, 0) + " bytes";
      paintBaud.result = consoleMs(*worst) / 1000 < 1.3 ? "met" : "MISSED";
    }

    // Frequency replies cost no write to the radio and, with monitoring off, none to a file:
    // every write() is the terminal's.
    constexpr int kTraced = 30;
    int updates = 0;
    const auto counts = countSyscalls(
        *s,
        [&] {
          updates =
              static_cast<int>(replyToScreen(*s, kTraced, kBenchRadio, false).latencyMs.size());
        },
        "write,writev,rt_sigaction,rt_sigprocmask");
    if (counts && updates > 0) {
      const double writes =
          static_cast<double>(callsOf(*counts, "write") + callsOf(*counts, "writev")) / updates;
      const double signals = static_cast<double>(callsOf(*counts, "rt_sigaction") +
                                                 callsOf(*counts, "rt_sigprocmask")) /
                             updates;
      calls.median = fixed(writes, 2) + "; " + fixed(signals, 2);
      calls.n = std::to_string(updates) + " updates";
      calls.result = writes <= 1.0 && signals == 0 ? "met" : "MISSED";
    } else {
      calls.result = "strace could not attach";
    }
    rows.insert(rows.end(), {freq, clock, paint, freqBaud, paintBaud, calls});
  }
}

}  // namespace bench
