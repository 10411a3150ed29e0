// The flood measured side by side: the floor (the loop blocking in poll()), the program with
// monitoring off and the program with monitoring on, each on a device of its own, fed the same
// transceive broadcasts at the same moments by one loop and read over the same windows. On a
// machine shared with other work the load then falls on all three alike, and the ratio of each
// window is taken before the median of the windows.

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "runner/scenarios.hpp"

namespace bench {

namespace {

constexpr int64_t kByteNs = 1'000'000'000 / 120;        // 1200 baud, 10 bits a byte
constexpr int64_t kFastByteNs = 1'000'000'000 / 11520;  // 115200 baud
constexpr size_t kFrameBytes = 11;                      // FE FE 00 1E 00 five bytes FD

// Frame j of a contender's stream: a transceive broadcast of a dial turning 10 Hz a frame,
// kept inside the band.
int64_t hzOf(int64_t j) {
  return 14'000'010 + 10 * (j % 1'000'000);
}

class Stream {
 public:
  std::vector<uint8_t> take(size_t n) {
    std::vector<uint8_t> out;
    while (out.size() < n) {
      if (pos_ == frame_.size()) {
        frame_ = frame(0x00, kBenchRadio, 0x00, bcdFrequency(hzOf(next_++), kBenchRadio));
        pos_ = 0;
      }
      const size_t k = std::min(n - out.size(), frame_.size() - pos_);
      out.insert(out.end(), frame_.begin() + static_cast<long>(pos_),
                 frame_.begin() + static_cast<long>(pos_ + k));
      pos_ += k;
    }
    return out;
  }

 private:
  std::vector<uint8_t> frame_;
  size_t pos_ = 0;
  int64_t next_ = 0;
};

struct Contender {
  std::string name;
  Session* s = nullptr;
  bool isQuillon = true;
  Stream stream;
  std::vector<uint8_t> ahead;  // built, not yet taken by the device
  int64_t taken = 0;           // bytes the device has taken
  // Frames wholly taken, oldest first: the frequency field and when its end byte went in.
  std::deque<std::pair<std::string, int64_t>> ended;
  std::vector<double> latencyMs;
  int overtaken = 0;
};

struct Window {
  std::vector<double> cpuNs;  // per contender
  std::vector<double> runs;   // times on a CPU, per contender
  std::vector<double> bytes;
  double wallNs = 0;
};

// Offers up to n bytes to the contender's device, as many as it takes now.
void feed(Contender& c, size_t n) {
  if (c.ahead.size() < n) {
    const std::vector<uint8_t> more = c.stream.take(n - c.ahead.size());
    c.ahead.insert(c.ahead.end(), more.begin(), more.end());
  }
  const size_t took = c.s->busOffer(c.ahead.data(), n);
  if (took == 0) return;
  const int64_t t = nowNs();
  // Frames whose end byte is among those taken.
  const int64_t before = c.taken;
  c.taken += static_cast<int64_t>(took);
  c.ahead.erase(c.ahead.begin(), c.ahead.begin() + static_cast<long>(took));
  if (!c.isQuillon) return;
  // Frame j ends with byte (j + 1) * 11 of the stream.
  const auto bytes = static_cast<int64_t>(kFrameBytes);
  for (int64_t j = before / bytes; j < c.taken / bytes; ++j)
    c.ended.emplace_back(frequencyField(hzOf(j)), t);
  while (c.ended.size() > 4096) c.ended.pop_front();
}

void watchScreen(Contender& c) {
  c.s->onTerminal = [&c](int64_t t) {
    const std::string now = c.s->text(1, 43, 17);
    for (size_t k = c.ended.size(); k-- > 0;) {
      if (c.ended[k].first != now) continue;
      c.latencyMs.push_back(static_cast<double>(t - c.ended[k].second) / 1e6);
      c.overtaken += static_cast<int>(k);
      c.ended.erase(c.ended.begin(), c.ended.begin() + static_cast<long>(k) + 1);
      break;
    }
  };
}

// Every contender on one CPU and the runner on the others, for the windows' length. Unpinned,
// each program sleeps and wakes on a CPU of its own choosing, and on a virtual machine shared
// with other work the CPUs are not alike: two identical floors then differ by a fifth or more in
// one window. On one CPU whatever slows it falls on all of them. Undone, for the contenders too,
// when it goes.
class PinnedTogether {
 public:
  explicit PinnedTogether(const std::vector<Contender>& cs) {
    if (sched_getaffinity(0, sizeof runner_, &runner_) != 0 || CPU_COUNT(&runner_) < 2) return;
    for (int c = CPU_SETSIZE; c-- > 0;) {
      if (CPU_ISSET(c, &runner_)) {
        cpu_ = c;
        break;
      }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu_, &one);
    for (const Contender& c : cs) {
      const std::string tasks = "/proc/" + std::to_string(c.s->pid()) + "/task";
      std::error_code ec;
      for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
        const auto tid = static_cast<pid_t>(std::stol(t.path().filename()));
        if (sched_setaffinity(tid, sizeof one, &one) == 0) tasks_.push_back(tid);
      }
    }
    cpu_set_t rest = runner_;
    CPU_CLR(cpu_, &rest);
    sched_setaffinity(0, sizeof rest, &rest);
  }
  ~PinnedTogether() {
    if (cpu_ < 0) return;
    for (const pid_t tid : tasks_) sched_setaffinity(tid, sizeof runner_, &runner_);
    sched_setaffinity(0, sizeof runner_, &runner_);
  }
  PinnedTogether(const PinnedTogether&) = delete;
  PinnedTogether& operator=(const PinnedTogether&) = delete;
  // The CPU the contenders share; -1 when they could not be pinned.
  int cpu() const { return cpu_; }

 private:
  cpu_set_t runner_{};
  int cpu_ = -1;
  std::vector<pid_t> tasks_;
};

std::vector<Window> run(std::vector<Contender>& cs, int windows, double seconds, bool paced) {
  std::vector<Session*> all;
  for (Contender& c : cs) all.push_back(c.s);
  for (Contender& c : cs) watchScreen(c);
  std::vector<Window> out;
  for (int w = 0; w < windows; ++w) {
    std::vector<std::optional<ProcessFigures>> first;
    std::vector<int64_t> taken;
    for (Contender& c : cs) {
      first.push_back(readProcess(c.s->pid()));
      taken.push_back(c.taken);
    }
    const int64_t start = nowNs();
    const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
    for (int64_t i = 0;; ++i) {
      const int64_t now = nowNs();
      if (now >= end) break;
      if (paced) {
        const int64_t due = start + i * kByteNs;
        while (nowNs() < due) Session::pumpAll(all, due);
      }
      if (paced) {
        // Each in turn first: on a shared CPU the first woken may find it idle, and pays the
        // wake from idle the others do not.
        for (size_t j = 0; j < cs.size(); ++j)
          feed(cs[(static_cast<size_t>(i) + j) % cs.size()], 1);
        continue;
      }
      // What 115200 baud brings by now, in the bursts the device takes.
      const int64_t due = (nowNs() - start) / kFastByteNs;
      for (size_t k = 0; k < cs.size(); ++k) {
        const int64_t want = taken[k] + due - cs[k].taken;
        if (want > 0) feed(cs[k], static_cast<size_t>(want));
      }
      Session::pumpAll(all, std::min(end, nowNs() + 1'000'000), true);
    }
    Window win;
    win.wallNs = static_cast<double>(nowNs() - start);
    for (size_t k = 0; k < cs.size(); ++k) {
      const auto last = readProcess(cs[k].s->pid());
      win.cpuNs.push_back(first[k] && last ? static_cast<double>(last->cpuNs - first[k]->cpuNs)
                                           : 0);
      win.runs.push_back(first[k] && last ? static_cast<double>(last->runs - first[k]->runs) : 0);
      win.bytes.push_back(static_cast<double>(cs[k].taken - taken[k]));
    }
    out.push_back(win);
  }
  // The backlog read and shown before anything is counted.
  const int64_t until = nowNs() + 500'000'000;
  while (nowNs() < until) Session::pumpAll(all, until);
  for (Contender& c : cs) c.s->onTerminal = nullptr;
  return out;
}

// Ratio of contender k to the floor (contender 0) in each window, per byte when unpaced.
std::vector<double> ratios(const std::vector<Window>& ws, size_t k, bool perByte) {
  std::vector<double> r;
  for (const Window& w : ws) {
    if (w.cpuNs[0] <= 0 || w.bytes[0] <= 0 || w.bytes[k] <= 0) continue;
    r.push_back(perByte ? (w.cpuNs[k] / w.bytes[k]) / (w.cpuNs[0] / w.bytes[0])
                        : w.cpuNs[k] / w.cpuNs[0]);
  }
  return r;
}

std::string perWindow(const std::vector<Window>& ws, size_t k, bool perByte) {
  std::string s;
  for (const Window& w : ws) {
    if (!s.empty()) s += ", ";
    s += perByte ? fixed(w.bytes[k] > 0 ? w.cpuNs[k] / w.bytes[k] : 0, 0) + " ns/B"
                 : fixed(100.0 * w.cpuNs[k] / w.wallNs, 3) + " %";
  }
  return s;
}

void addRows(const std::string& what, const std::vector<Window>& ws, bool perByte,
             const std::vector<double>& targets, std::vector<Row>& rows) {
  const char* names[] = {"", "monitoring off", "monitoring on"};
  for (size_t k = 1; k < 3; ++k) {
    Row row{what + ", " + names[k] + (perByte ? " (CPU per received byte)" : " (CPU, % of a core)"),
            "<= " + fixed(targets[k - 1], 1) + "x the floor, median of " +
                std::to_string(ws.size()) + " windows side by side"};
    const std::vector<double> r = ratios(ws, k, perByte);
    row.median = perWindow(ws, k, perByte);
    row.n = std::to_string(ws.size()) + " windows";
    row.reference = "floor " + perWindow(ws, 0, perByte);
    row.ratio = r.empty() ? "-" : fixed(*median(r), 2) + "x the floor";
    if (!r.empty()) {
      row.p99 =
          "windows " + fixed(*percentile(r, 0), 2) + "x to " + fixed(*percentile(r, 100), 2) + "x";
      row.result =
          *median(r) <= targets[k - 1] ? "met" : "MISSED (" + fixed(*median(r), 2) + "x the floor)";
    }
    rows.push_back(row);
  }
}

int countLines(const std::string& text, const std::string& lead) {
  int n = 0;
  for (size_t at = 0; (at = text.find("\r\n" + lead, at)) != std::string::npos; at += 2) ++n;
  return n;
}

}  // namespace

void sideBySideFigures(const Options& o, std::vector<Row>& rows) {
  const int windows = 3;
  const double pacedSeconds = o.full ? 60 : 10, unpacedSeconds = o.full ? 20 : 5;
  note("flood side by side: the floor, monitoring off and on, " + std::to_string(windows) +
       " windows of " + fixed(pacedSeconds, 0) + " s at 1200 baud, then " +
       std::to_string(windows) + " of " + fixed(unpacedSeconds, 0) + " s at 115200 baud, unpaced");
  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  auto floor = startNaive(o, true);
  auto off = startAtMenu(o, configFor(2, {}, book));
  auto on = startAtMenu(o, configFor(2, {}, book));
  if (!floor || !off || !on) {
    Row row{"flood side by side", "-"};
    row.result = "the main menu never came";
    rows.push_back(row);
    return;
  }
  on->type("x");
  on->idle(300'000'000);
  std::vector<Contender> cs(3);
  cs[0].name = "floor";
  cs[0].s = floor.get();
  cs[0].isQuillon = false;
  cs[1].s = off.get();
  cs[2].s = on.get();

  const std::vector<Window> paced = run(cs, windows, pacedSeconds, true);
  addRows("flood at 1200 baud", paced, false, {1.2, 1.3}, rows);
  {
    // The same again with all three on one CPU: the figures of the windows then agree, and
    // say what a wake-up costs each once the CPU's own state is left out.
    const PinnedTogether pin(cs);
    if (pin.cpu() >= 0) {
      const std::vector<Window> together = run(cs, windows, pacedSeconds, true);
      addRows("flood at 1200 baud, all three on CPU " + std::to_string(pin.cpu()), together, false,
              {1.2, 1.3}, rows);
    }
  }
  for (Contender& c : cs) {
    c.latencyMs.clear();
    c.overtaken = 0;
  }
  const std::vector<Window> unpaced = run(cs, windows, unpacedSeconds, false);
  addRows("flood at 115200 baud, unpaced on a pseudo-terminal", unpaced, true, {1.2, 1.4}, rows);

  for (size_t k = 1; k < 3; ++k) {
    Row shown{std::string("flood at 115200 baud, monitoring ") + (k == 1 ? "off" : "on") +
                  ": end byte to its frequency on the terminal (ms)",
              "p99 < 1"};
    shown.median = orDash(median(cs[k].latencyMs), 3);
    shown.p99 = orDash(percentile(cs[k].latencyMs, 99), 3);
    shown.n = std::to_string(cs[k].latencyMs.size()) + " shown";
    shown.reference = std::to_string(cs[k].overtaken) + " overtaken in the same wake-up; max " +
                      orDash(percentile(cs[k].latencyMs, 100), 3);
    shown.result = percentile(cs[k].latencyMs, 99).value_or(99) < 1 ? "met" : "MISSED";
    rows.push_back(shown);
  }
  const int64_t frames = cs[2].taken / static_cast<int64_t>(kFrameBytes);
  const int traced = countLines(on->readFile("MONITOR.QLN"), "<------ ");
  Row file{"floods, monitoring on: frames in MONITOR.QLN", "every frame"};
  file.median = std::to_string(traced);
  file.reference = std::to_string(frames) + " whole frames sent";
  file.result = traced == frames ? "met" : "MISSED";
  rows.push_back(file);
}

void causeFigures(const Options& o, std::vector<Row>& rows) {
  const int windows = 5;
  const double seconds = o.full ? 60 : 10;
  // The floor given, one at a time, what the program's wait has; then the program itself.
  const std::vector<std::pair<std::string, std::vector<std::string>>> variants = {
      {"the floor", {}},
      {"the floor with a timeout on each wait", {"--timeout"}},
      {"the floor with a third descriptor", {"--pipe"}},
      {"the floor with both", {"--timeout", "--pipe"}},
      {"the floor with signals let in by the wait's mask", {"--mask"}},
      {"the floor with 3000 more instructions a wake-up", {"--work", "3000"}},
      {"the floor with 10 cache misses a wake-up", {"--chase", "10"}},
      {"the floor with 50 cache misses a wake-up", {"--chase", "50"}},
      {"the floor touching 128 more pages a wake-up", {"--pages", "128"}},
      {"the floor appending a line a frame to a file", {"--file", "FLOOR.LOG"}},
      // The floor writes each frame's frequency to its terminal, as the program does: what that
      // write costs is in both, and this row says how much of the floor it is.
      {"the floor writing nothing to its terminal", {"--no-screen"}},
  };
  note("causes: the floor and its variants beside the program, " + std::to_string(windows) +
       " windows of " + fixed(seconds, 0) + " s at 1200 baud");
  std::vector<std::unique_ptr<Session>> sessions;
  for (const auto& v : variants) sessions.push_back(startNaive(o, true, v.second));
  // The program, monitoring off and on; the same for the other build when one is named.
  std::vector<std::string> names;
  for (const auto& v : variants) names.push_back(v.first);
  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  std::vector<size_t> monitored;
  for (const std::string& build : {o.quillon, o.other}) {
    if (build.empty()) continue;
    Options b = o;
    b.quillon = build;
    const std::string which = build == o.quillon ? "the program" : "the other build";
    for (const bool on : {false, true}) {
      sessions.push_back(startAtMenu(b, configFor(2, {}, book)));
      names.push_back(which + ", monitoring " + (on ? "on" : "off"));
      if (on) monitored.push_back(sessions.size() - 1);
    }
  }
  for (const auto& s : sessions) {
    if (!s) {
      Row row{"flood at 1200 baud, causes", "-"};
      row.result = "a program never came up";
      rows.push_back(row);
      return;
    }
  }
  for (const size_t k : monitored) sessions[k]->type("x");
  sessions.back()->idle(300'000'000);
  std::vector<Contender> cs(sessions.size());
  for (size_t k = 0; k < cs.size(); ++k) {
    cs[k].s = sessions[k].get();
    cs[k].isQuillon = k >= variants.size();
  }
  for (const bool pinned : {false, true}) {
    std::optional<PinnedTogether> pin;
    if (pinned) pin.emplace(cs);
    if (pinned && pin->cpu() < 0) break;
    const std::string where = pinned ? ", all on CPU " + std::to_string(pin->cpu()) : ", unpinned";
    const std::vector<Window> ws = run(cs, windows, seconds, true);
    for (size_t k = 0; k < cs.size(); ++k) {
      Row row{"flood at 1200 baud" + where + ": " + names[k] + " (CPU, % of a core)",
              "for the reason"};
      std::vector<double> perRun;
      for (const Window& w : ws) {
        if (w.runs[k] > 0) perRun.push_back(w.cpuNs[k] / w.runs[k]);
      }
      row.median = perWindow(ws, k, false);
      row.n = std::to_string(ws.size()) + " windows, " + orDash(median(perRun), 0) +
              " ns a run on a CPU";
      if (k > 0) {
        const std::vector<double> r = ratios(ws, k, false);
        row.reference = "floor " + perWindow(ws, 0, false);
        if (!r.empty()) {
          row.ratio = fixed(*median(r), 2) + "x the floor";
          row.p99 = "windows " + fixed(*percentile(r, 0), 2) + "x to " +
                    fixed(*percentile(r, 100), 2) + "x";
        }
      }
      row.result = "for the reason";
      rows.push_back(row);
    }
  }
}

namespace {

// A script that runs the program under callgrind, counting nothing until told to; the counts
// go to callgrind.out.N in the program's directory.
std::string underCallgrind(const std::string& program, const std::string& name) {
  const std::string path =
      std::filesystem::temp_directory_path() / ("quillon-bench-" + name + ".sh");
  std::ofstream(path) << "#!/bin/sh\nexec valgrind --tool=callgrind --instr-atstart=no "
                         "--callgrind-out-file=callgrind.out "
                      << program << " \"$@\"\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

bool callgrindControl(const std::string& what, pid_t pid) {
  const std::string command =
      "callgrind_control " + what + " " + std::to_string(pid) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The instructions callgrind counted in its first dump, which is kept in build-bench/ for
// callgrind_annotate.
std::optional<double> countedInstructions(const Session& s, const std::string& name) {
  const std::string dump = s.readFile("callgrind.out.1");
  if (std::filesystem::is_directory("build-bench")) {
    std::ofstream("build-bench/callgrind." + name + ".out") << dump;
  }
  const size_t at = dump.find("\ntotals: ");
  if (at == std::string::npos) {
    note("instructions: no counts from callgrind: " + dump.substr(0, 200));
    return std::nullopt;
  }
  return std::stod(dump.substr(at + 9));
}

}  // namespace

void instructionFigures(const Options& o, std::vector<Row>& rows) {
  const double seconds = o.full ? 30 : 10;
  note("instructions: the floor, monitoring off and on under callgrind, " + fixed(seconds, 0) +
       " s of the flood at 1200 baud");
  Row row{"instructions per received byte in user space, flood at 1200 baud (callgrind)",
          "for the reason of the CPU figures"};
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    row.result = "valgrind is not installed";
    rows.push_back(row);
    return;
  }
  Options v = o;
  v.quillon = underCallgrind(o.quillon, "quillon");
  v.naive = underCallgrind(o.naive, "naive");
  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  auto floor = startNaive(v, true);
  auto off = startAtMenu(v, configFor(2, {}, book));
  auto on = startAtMenu(v, configFor(2, {}, book));
  if (!floor || !off || !on) {
    row.result = "the main menu never came under valgrind";
    rows.push_back(row);
    return;
  }
  on->type("x");
  on->idle(1'000'000'000);
  std::vector<Contender> cs(3);
  cs[0].s = floor.get();
  cs[0].isQuillon = false;
  cs[1].s = off.get();
  cs[2].s = on.get();
  for (Contender& c : cs) callgrindControl("-i on", c.s->pid());
  run(cs, 1, seconds, true);
  for (Contender& c : cs) callgrindControl("-d", c.s->pid());
  std::vector<std::optional<double>> perByte;
  const char* names[] = {"floor", "off", "on"};
  for (size_t k = 0; k < cs.size(); ++k) {
    const Contender& c = cs[k];
    const auto n = countedInstructions(*c.s, names[k]);
    perByte.push_back(n && c.taken > 0 ? std::optional<double>(*n / static_cast<double>(c.taken))
                                       : std::nullopt);
  }
  row.median = "off " + orDash(perByte[1], 0) + ", on " + orDash(perByte[2], 0);
  row.n = std::to_string(cs[1].taken) + " bytes";
  row.reference = "floor " + orDash(perByte[0], 0);
  if (perByte[0] && perByte[1] && perByte[2]) {
    row.ratio = fixed(*perByte[1] / *perByte[0], 1) + "x, " + fixed(*perByte[2] / *perByte[0], 1) +
                "x the floor";
  }
  row.result = "for the reason";
  rows.push_back(row);
}

}  // namespace bench
