// quillon_perf: measures the program in pseudo-terminals and prints one table of every figure.
//   quillon_perf --quillon PATH --naive PATH [--full] [--other PATH] [--only
//   idle,latency,lines,terminal,pacing,flood,side,instructions,launch,codec,sharing,causes]
// `causes` runs only when named: the floor given one thing of the program's wait at a time, beside
// the program (and beside --other, another build of it, to compare two builds in one run).

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "runner/scenarios.hpp"

namespace {

// The value starts two characters past the first colon, which skips the colon and the blank after
// it. When /proc/cpuinfo cannot be read or has no such line, the result is "unknown".
std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

int usage() {
  std::fputs(
      "usage: quillon_perf --quillon PATH --naive PATH [--simradio PATH] [--full] "
      "[--other PATH] [--only "
      "idle,latency,lines,terminal,pacing,flood,side,instructions,launch,codec,sharing,causes]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bench;
  Options o;
  std::set<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--full") {
      o.full = true;
    } else if (a == "--quillon" && i + 1 < argc) {
      o.quillon = argv[++i];
    } else if (a == "--simradio" && i + 1 < argc) {
      o.simradio = argv[++i];
    } else if (a == "--naive" && i + 1 < argc) {
      o.naive = argv[++i];
    } else if (a == "--other" && i + 1 < argc) {
      o.other = argv[++i];
    } else if (a == "--only" && i + 1 < argc) {
      std::istringstream list(argv[++i]);
      for (std::string w; std::getline(list, w, ',');) only.insert(w);
    } else {
      return usage();
    }
  }
  if (o.quillon.empty() || o.naive.empty()) return usage();
  // The programs run in directories of their own.
  for (std::string* path : {&o.quillon, &o.naive, &o.simradio, &o.other}) {
    if (path->empty()) continue;  // no simulated radio: no sharing figures
    char* real = ::realpath(path->c_str(), nullptr);
    if (real == nullptr) {
      std::fprintf(stderr, "quillon_perf: no program %s\n", path->c_str());
      return 2;
    }
    *path = real;
    std::free(real);
  }
  if (o.full) {
    o.idleSeconds = 30;
    o.naiveSeconds = 30;
    o.latencySamples = 300;
    o.pacingGaps = 200;
    o.floodSeconds = 60;
    o.longFloodSeconds = 600;
    o.launches = 30;
    o.codecRepetitions = 30;
    o.clockSamples = 6;
    o.syscallSeconds = 30;
    o.sharingSetSamples = 200;
    o.sharingReadSamples = 1000;
    o.sharingCpuSeconds = 60;
    o.sharingSessionSeconds = 600;
  }
  auto want = [&only](const char* name) { return only.empty() || only.count(name) > 0; };

  std::vector<Row> rows;
  try {
    if (want("idle")) idleFigures(o, rows);
    if (want("latency")) latencyFigures(o, rows);
    if (want("lines")) lineSpeedFigures(o, rows);
    if (want("terminal")) terminalFigures(o, rows);
    if (want("pacing")) pacingFigures(o, rows);
    if (want("flood") || want("side")) sideBySideFigures(o, rows);
    if (only.count("causes") > 0) causeFigures(o, rows);
    if (want("flood")) floodFigures(o, rows);
    if (want("flood") || want("instructions")) instructionFigures(o, rows);
    if (want("launch")) launchFigures(o, rows);
    if (want("codec")) codecFigures(o, rows);
    if (want("sharing")) sharingFigures(o, rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon_perf: %s\n", e.what());
    printTable(rows);
    return 1;
  }

  utsname u{};
  ::uname(&u);
  std::printf("Quillon benchmark (%s run): %s\n", o.full ? "full" : "short", o.quillon.c_str());
  std::printf("machine: %ld CPUs (nproc), %s, kernel %s %s\n\n", ::sysconf(_SC_NPROCESSORS_ONLN),
              cpuModel().c_str(), u.sysname, u.release);
  printTable(rows);
  return 0;
}
