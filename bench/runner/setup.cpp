/*
 * Brings the programs to a known state before a measurement and samples their CPU use during one.
 * startAtMenu() writes the configuration, starts the program and answers its prompts in the order
 * they appear, each wait also serving the devices. cpuOverWindow() then works on any session whose
 * process is running.
 */
#include <cstdio>

#include "runner/scenarios.hpp"

namespace bench {

void note(const std::string& text) {
  std::fprintf(stderr, "bench: %s\n", text.c_str());
}

std::string configFor(int scanDelay, const std::vector<int>& scanList,
                      const std::vector<BookEntry>& book) {
  std::string out;
  auto line = [&out](const std::string& l) { out += l + "\r\n"; };
  line(R"(4,"Version 3.1a")");
  line(R"(0,0,0,0,"","<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc")");
  line(R"(6,"<- Initial Radio Choice")");
  line(R"(1,"<-- Initial COM port")");
  line(std::to_string(scanDelay) + R"(,"<-- Initial Scan Delay")");
  // The count must match the number of channel lines written right after it.
  line(std::to_string(scanList.size()) +
       R"(,"<- Number of programmed scanned channels, channel #'s follow:")");
  for (int n : scanList) line(std::to_string(n));
  for (const BookEntry& e : book) {
    char text[160];
    // The entry {3, 14.074, "USB"} becomes 3,14.074000000,"USB","Bench",30, the last number being
    // kBenchRadio in decimal.
    std::snprintf(text, sizeof text, R"(%d,%.9f,"%s","Bench",%d)", e.number, e.mhz, e.mode.c_str(),
                  kBenchRadio);
    line(text);
  }
  return out;
}

std::unique_ptr<Session> startAtMenu(const Options& o, const std::optional<std::string>& config,
                                     bool readBandEdges, const std::string& term) {
  // Without a configuration the program drives the IC-735, so the simulated radio takes that one's
  // address, 04.
  auto s = std::make_unique<Session>(config ? kBenchRadio : 0x04);
  s->term = term;
  s->environment = o.environment;
  if (config) s->writeFile("CONFIG.QLN", *config);
  s->start({o.quillon});
  if (config) {
    // A configuration that loads leads to the time and date prompts; Enter keeps the clock.
    if (!s->waitTextAnywhere("Time HH:MM:SS (UTC): ")) return nullptr;
    s->type("\r");
    if (!s->waitTextAnywhere("Date MM/DD/YY: ")) return nullptr;
    s->type("\r");
  }
  if (!s->waitText(15, 29, kMenuPrompt)) return nullptr;
  if (readBandEdges) {
    s->type("b");
    // The expected text is built from the simulated radio's own limits, so a match shows that its
    // reply reached the screen.
    const std::string edges = frequencyField(s->radio().lowerHz).substr(0, 15) + " to " +
                              frequencyField(s->radio().upperHz);
    if (!s->waitText(1, 43, edges)) return nullptr;
  }
  s->idle(300'000'000);  // past the pacing wait of the last command
  return s;
}

std::unique_ptr<Session> startNaive(const Options& o, bool blocking,
                                    const std::vector<std::string>& extras) {
  auto s = std::make_unique<Session>(kBenchRadio);
  std::vector<std::string> argv = {o.naive};
  if (blocking) argv.emplace_back("--blocking");
  argv.insert(argv.end(), extras.begin(), extras.end());
  argv.push_back(s->device());
  s->start(argv);
  // Nothing on the screen is awaited here; the reference just gets 300 ms to start.
  s->idle(300'000'000);
  return s;
}

std::optional<double> cpuOverWindow(Session& s, double seconds, double sliceSeconds,
                                    std::vector<double>& slices) {
  const auto first = readProcess(s.pid());
  if (!first) return std::nullopt;
  const int64_t start = nowNs();
  const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
  ProcessFigures last = *first;
  int64_t lastNs = start;
  while (nowNs() < end) {
    // Each slice begins where the last reading was taken, and the final one is cut at the end: 10
    // s in slices of 3 s gives 3, 3, 3 and about 1.
    const int64_t sliceEnd = std::min(end, lastNs + static_cast<int64_t>(sliceSeconds * 1e9));
    while (nowNs() < sliceEnd) s.pump(sliceEnd);
    const auto now = readProcess(s.pid());
    if (!now) return std::nullopt;
    const int64_t t = nowNs();
    slices.push_back(cpuPercent(last, *now, t - lastNs));
    last = *now;
    lastNs = t;
  }
  // The whole window is taken from ticks, even where the slices came from schedstat.
  return tickPercent(*first, last, lastNs - start);
}

}  // namespace bench
