#pragma once
// The measurements of the runner. Each starts its own runs of the program and adds its rows
// to the table.

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runner/session.hpp"
#include "runner/stats.hpp"

namespace bench {

struct Options {
  std::string quillon;  // the program measured
  std::string naive;    // the busy-polling reference
  std::string other;    // another build of the program, set beside it in the causes run
  bool full = false;
  double idleSeconds = 10;       // each idle window
  double naiveSeconds = 5;       // the reference's window
  int latencySamples = 100;      // key to frame, reply to screen
  int pacingGaps = 100;          // per PacingCount
  double floodSeconds = 20;      // the CPU and latency window of the flood
  double longFloodSeconds = 40;  // the whole flood, for the memory figure
  int launches = 10;
  int codecRepetitions = 10;
  int clockSamples = 3;                  // clock refreshes per terminal type
  double syscallSeconds = 10;            // the flood under strace
  std::string simradio;                  // the simulated radio, for the rig-sharing figures
  int sharingSetSamples = 40;            // F requests per program
  int sharingReadSamples = 200;          // f and m requests per program
  double sharingCpuSeconds = 20;         // four clients polling
  double sharingSessionSeconds = 60;     // the WSJT-X-like session
  std::vector<std::string> environment;  // more of the program's environment (NAME=value)
};

inline constexpr uint8_t kBenchRadio = 0x1E;  // IC-761, catalog entry 6: 5-byte frequencies
inline constexpr const char* kMenuPrompt = "INPUT MENU NO. or F-Key or:";

struct BookEntry {
  int number;
  double mhz;
  std::string mode;
};
// CONFIG.QLN for the IC-761 on COM1 with this scan delay, ScanList and book.
std::string configFor(int scanDelay, const std::vector<int>& scanList,
                      const std::vector<BookEntry>& book);
// A run of the program from this configuration (none: no CONFIG.QLN) at its main menu, with the
// band edges read when asked; nullptr when the menu never came.
std::unique_ptr<Session> startAtMenu(const Options& o, const std::optional<std::string>& config,
                                     bool readBandEdges = true,
                                     const std::string& term = "xterm-256color");
// The reference in a terminal of its own on a serial device of its own.
// With blocking, the same loop waiting in poll(): the floor for the same work; extras are more
// of its options (the things of the program's wait it can be given, one by one).
std::unique_ptr<Session> startNaive(const Options& o, bool blocking = false,
                                    const std::vector<std::string>& extras = {});
// CPU share of one core (percent) of the process over the window, from utime+stime; the
// per-slice shares (from schedstat when the kernel gives it, else from the ticks) go to slices.
std::optional<double> cpuOverWindow(Session& s, double seconds, double sliceSeconds,
                                    std::vector<double>& slices);

// Frequency replies in two parts, the end byte last; dial steps of 10 Hz, 100 Hz and 1 kHz in
// turn (one, two or three digits change).
struct ReplyFigures {
  std::vector<double> latencyMs;
  std::vector<double> bytes;  // samples where nothing else on the screen changed
  int mixed = 0;              // samples where something else changed too (the clock)
};
ReplyFigures replyToScreen(Session& s, int samples, uint8_t address, bool countBytes);
// Step keys 250 to 305 ms apart, each to the first byte of its Frequency Set frame (ms).
std::vector<double> keyToFrame(Session& s, int samples, std::mt19937& rng);
// Every cell of the screen now.
std::vector<e2e::Row> snapshot(const Session& s);

// The system calls the process makes while body runs, by name, counted by strace attached to
// it; nullopt when strace cannot attach.
std::optional<std::vector<std::pair<std::string, long>>> countSyscalls(
    Session& s, const std::function<void()>& body, const std::string& only = "");
long callsOf(const std::vector<std::pair<std::string, long>>& counts, const std::string& name);
long totalCalls(const std::vector<std::pair<std::string, long>>& counts);

void idleFigures(const Options& o, std::vector<Row>& rows);
void terminalFigures(const Options& o, std::vector<Row>& rows);
void latencyFigures(const Options& o, std::vector<Row>& rows);
void pacingFigures(const Options& o, std::vector<Row>& rows);
void floodFigures(const Options& o, std::vector<Row>& rows);
// The floor and the program with monitoring off and on, fed alike at the same time.
// Key, reply and pace with the program set to 1200, 19200 and 115200 baud.
void lineSpeedFigures(const Options& o, std::vector<Row>& rows);
void sideBySideFigures(const Options& o, std::vector<Row>& rows);
// The floor given one thing of the program's wait at a time, beside the program: where the
// distance of the flood comes from.
void causeFigures(const Options& o, std::vector<Row>& rows);
// The same flood under callgrind: the instructions each spends in user space per byte.
void instructionFigures(const Options& o, std::vector<Row>& rows);
void launchFigures(const Options& o, std::vector<Row>& rows);
void codecFigures(const Options& o, std::vector<Row>& rows);
void sharingFigures(const Options& o, std::vector<Row>& rows);

// Progress on stderr, so that the table on stdout stays clean.
void note(const std::string& text);

}  // namespace bench
