// Today's radios talk at 19200 to 115200 baud. The program set to those speeds (QUILLON_BAUD)
// beside 1200, each on the simulated radio paced at the same speed (simradio --baud) behind a
// tap that stamps the bytes both ways: a step key to the first byte of its frame at the tap, a
// transceive broadcast's end byte at the tap to the screen, and the pace of a scan and of a run
// of tuning keys, which only the pacing wait may limit.

#include <cstdio>
#include <random>

#include "runner/bus_tap.hpp"
#include "runner/scenarios.hpp"

namespace bench {

namespace {

constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";
constexpr double kTickMs = 1000.0 / 18.2;
constexpr uint8_t kSetFrequency = 0x05;
constexpr int kSpeeds[] = {1200, 19200, 115200};

int64_t tickAt(int64_t ns) {
  return ns * 182 / 10'000'000'000;
}

double ms(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

// The program on simradio at one speed, through a tap; gone in the reverse order.
struct Line {
  std::unique_ptr<SimRadioProcess> sim;
  std::unique_ptr<BusTap> tap;
  std::unique_ptr<Session> s;
};

// The radio as the configuration names it (IC-761, 1Eh), its bus paced at the speed, the
// program at its main menu with the band edges read; no session when the menu never came.
Line startLine(const Options& o, int speed, const std::string& config) {
  Line l;
  l.sim = std::make_unique<SimRadioProcess>(
      o.simradio, std::vector<std::string>{"--address", "1E", "--baud", std::to_string(speed),
                                           "--no-collisions"});
  l.tap = std::make_unique<BusTap>(l.sim->device());
  Options v = o;
  v.environment = {"QUILLON_BAUD=" + std::to_string(speed), "QUILLON_COM1=" + l.tap->device()};
  l.s = startAtMenu(v, config, false);
  if (!l.s) return l;
  l.s->type("b");
  if (!l.s->waitUntil([&] { return l.s->text(1, 43, 37).find(" to ") != std::string::npos; },
                      5'000)) {
    l.s.reset();
    return l;
  }
  l.s->idle(300'000'000);  // past the pacing wait of the band-edge read
  return l;
}

// Step keys 250 to 305 ms apart, each to the first byte of its Frequency Set frame at the tap.
std::vector<double> keyToTappedFrame(Line& l, int samples, std::mt19937& rng) {
  std::vector<double> out;
  std::uniform_int_distribution<int> jitter(0, 55);
  for (int i = 0; i < samples; ++i) {
    l.s->idle((250 + jitter(rng)) * 1'000'000LL);
    const size_t mark = l.tap->frames().size();
    const int64_t t0 = l.s->type(i % 2 ? kLeft : kRight);
    if (!l.s->waitUntil([&] { return l.tap->frames().size() > mark; }, 2'000)) break;
    const TappedFrame f = l.tap->frames()[mark];
    if (f.bytes.size() > 4 && f.bytes[4] == kSetFrequency) out.push_back(ms(f.startNs - t0));
  }
  return out;
}

// The radio's dial turned (a transceive broadcast, paced at the line's speed) by 10 Hz, 100 Hz
// and 1 kHz in turn: its end byte at the tap to the read after which the screen shows it.
std::vector<double> broadcastToScreen(Line& l, int samples) {
  std::vector<double> out;
  constexpr int64_t kSteps[] = {10, 100, 1000};
  int64_t hz = 14'200'000;
  for (int i = 0; i < samples; ++i) {
    hz += kSteps[i % 3];
    const size_t mark = l.tap->fromRadio().size();
    char mhz[32];
    std::snprintf(mhz, sizeof mhz, "dial %.6f", static_cast<double>(hz) / 1e6);
    l.sim->command(mhz);
    const std::string shown = frequencyField(hz);
    if (!l.s->waitUntil([&] { return l.s->text(1, 43, 17) == shown; }, 2'000)) break;
    const int64_t seen = l.s->lastTerminalReadNs();
    // The broadcast: FE FE 00 1E 00 (five bytes) FD, the last one of its kind since the mark.
    const std::vector<TappedFrame> heard = l.tap->fromRadio();
    for (size_t k = heard.size(); k-- > mark;) {
      const TappedFrame& f = heard[k];
      if (f.bytes.size() > 4 && f.bytes[2] == 0x00 && f.bytes[4] == 0x00) {
        out.push_back(ms(seen - f.endNs));
        break;
      }
    }
    l.s->idle(30'000'000);
  }
  return out;
}

struct Pace {
  std::vector<double> gapsMs;
  int offTick = 0;  // frames that left other than 3 or 4 ticks after the one before
};

Pace paceOf(const std::vector<TappedFrame>& frames) {
  Pace p;
  for (size_t i = 1; i < frames.size(); ++i) {
    p.gapsMs.push_back(ms(frames[i].startNs - frames[i - 1].startNs));
    const int64_t ticks = tickAt(frames[i].startNs) - tickAt(frames[i - 1].startNs);
    if (ticks < 3 || ticks > 4) ++p.offTick;
  }
  return p;
}

// A step key held down: repeated every 30 ms, as a keyboard's auto-repeat does, for the window.
// Presses that come while the last one's frame is still in its pacing wait are one occurrence.
Pace tuningRun(Line& l, double seconds) {
  const size_t mark = l.tap->frames().size();
  const int64_t end = nowNs() + static_cast<int64_t>(seconds * 1e9);
  while (nowNs() < end) {
    l.s->type(kRight);
    l.s->idle(30'000'000);
  }
  l.s->idle(300'000'000);
  std::vector<TappedFrame> sets;
  const std::vector<TappedFrame> all = l.tap->frames();
  for (size_t i = mark; i < all.size(); ++i) {
    if (all[i].bytes.size() > 4 && all[i].bytes[4] == kSetFrequency) sets.push_back(all[i]);
  }
  return paceOf(sets);
}

// A scan with no dwell over two entries: Frequency Set and Mode Set in turn.
Pace scanRun(const Options& o, int speed, int gaps) {
  const std::vector<BookEntry> book = {{1, 7.05, "LSB"}, {2, 14.2, "USB"}};
  Line l = startLine(o, speed, configFor(0, {1, 2}, book));
  if (!l.s) return {};
  const size_t mark = l.tap->frames().size();
  l.s->type("9");
  l.s->waitUntil([&] { return l.tap->frames().size() > mark + static_cast<size_t>(gaps); },
                 static_cast<int>((gaps + 5) * 4 * kTickMs) + 5'000);
  l.s->type("\x1b");
  const std::vector<TappedFrame> all = l.tap->frames();
  std::vector<TappedFrame> frames(all.begin() + static_cast<long>(mark), all.end());
  if (frames.size() > static_cast<size_t>(gaps) + 1) frames.resize(static_cast<size_t>(gaps) + 1);
  return paceOf(frames);
}

std::string paceText(const Pace& p) {
  return "median gap " + orDash(median(p.gapsMs), 1) + " ms, " + std::to_string(p.offTick) +
         " of " + std::to_string(p.gapsMs.size()) + " off the 3-4 ticks";
}

}  // namespace

void lineSpeedFigures(const Options& o, std::vector<Row>& rows) {
  if (o.simradio.empty()) {
    note("line speeds: no --simradio given; skipped");
    return;
  }
  const int samples = std::min(o.latencySamples, 100);
  const int gaps = o.full ? 100 : 40;
  const double holdSeconds = o.full ? 10 : 4;
  note("line speeds: 1200, 19200 and 115200 baud side by side on simradio --baud, " +
       std::to_string(samples) + " keys and broadcasts each in alternating blocks, a key held " +
       fixed(holdSeconds, 0) + " s and a scan of " + std::to_string(gaps) + " gaps");
  std::mt19937 rng(8);
  const std::vector<BookEntry> book = {{1, 14.2, "USB"}};
  std::vector<Line> lines;
  for (int speed : kSpeeds) {
    lines.push_back(startLine(o, speed, configFor(2, {}, book)));
    if (!lines.back().s) {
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
    for (size_t k = 0; k < lines.size(); ++k) {
      const auto a = keyToTappedFrame(lines[k], kBlock, rng);
      const auto b = broadcastToScreen(lines[k], kBlock);
      keys[k].insert(keys[k].end(), a.begin(), a.end());
      replies[k].insert(replies[k].end(), b.begin(), b.end());
    }
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    const int speed = kSpeeds[k];
    const std::string at = " at " + std::to_string(speed) + " baud";
    Row key{"step key to first byte of its Frequency Set frame" + at + " (ms)",
            speed == 1200 ? "for the faster lines" : "within 1.2x of 1200 baud"};
    Row reply{
        "end byte of a transceive broadcast to the new frequency on the terminal" + at + " (ms)",
        key.target};
    Row tuning{"a step key held down (auto-repeat every 30 ms)" + at,
               "each frame 3 or 4 ticks after the one before"};
    Row scan{"scan with no dwell" + at, "each frame 3 or 4 ticks after the one before"};
    const Pace t = tuningRun(lines[k], holdSeconds);
    lines[k].s.reset();  // the program first, then the tap, then the radio
    lines[k].tap.reset();
    lines[k].sim.reset();
    const Pace p = scanRun(o, speed, gaps);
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
