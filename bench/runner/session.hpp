#pragma once
// One run of a program under measurement: a fresh working directory, a serial device of the
// benchmark's own (a pseudo-terminal pair behind a link, so it can be unplugged and replaced),
// and the program in an 80x25 pseudo-terminal whose output is read back through libvterm. Both
// sides are timestamped where the benchmark reads and writes them.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/bus_radio.hpp"
#include "unit/platform/terminal_screen.hpp"

namespace bench {

int64_t nowNs();

struct ProcessFigures {
  int64_t cpuTicks = 0;  // utime + stime, in clock ticks
  int64_t cpuNs = 0;     // time on a CPU from schedstat, in ns (0 when the kernel hides it)
  int64_t runs = 0;      // times it was put on a CPU (schedstat), nearly one a wake-up
  int64_t vmHwmKiB = 0;  // peak resident set
  int64_t vmRssKiB = 0;
  // The process's own pages, from smaps_rollup: written by it (heap, stack, the data of its
  // libraries once written) and clean ones mapped by no other process.
  int64_t privateDirtyKiB = 0;
  int64_t privateCleanKiB = 0;
};
std::optional<ProcessFigures> readProcess(pid_t pid);
// The largest written areas of the process, by name ("[heap] 188, [stack] 60, ..."), in KiB.
std::string largestPrivate(pid_t pid, size_t count);
double clockTicksPerSecond();
// CPU share of one core, in percent, between two readings wallNs apart: from schedstat when
// the kernel gives it, else from the ticks.
double cpuPercent(const ProcessFigures& from, const ProcessFigures& to, int64_t wallNs);
// The same from the ticks (utime + stime) alone.
double tickPercent(const ProcessFigures& from, const ProcessFigures& to, int64_t wallNs);

class Session {
 public:
  explicit Session(uint8_t radioAddress);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The terminal type the program is started on.
  std::string term = "xterm-256color";
  // More of the program's environment (NAME=value).
  std::vector<std::string> environment;

  void writeFile(const std::string& name, std::string_view content) const;
  // Starts the program with argv; QUILLON_COM1 names the benchmark's device.
  void start(const std::vector<std::string>& argv);
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // SIGTERM, then SIGKILL if it does not end.
  void stop();

  // Serves both devices until the deadline (monotonic ns) or until something was read.
  void pump(int64_t deadlineNs);
  // The same for several sessions at once, so that programs measured side by side are served
  // alike; with writable, also until a bus device can take more bytes.
  static void pumpAll(const std::vector<Session*>& sessions, int64_t deadlineNs,
                      bool writable = false);
  // Serves until done() holds or timeoutMs passed; returns done().
  bool waitUntil(const std::function<bool()>& done, int timeoutMs);
  // Serves for this long.
  void idle(int64_t ns);
  bool waitText(int row, int col, std::string_view text, int timeoutMs = 10'000);
  // True once the text has been shown anywhere since the program started.
  bool waitTextAnywhere(std::string_view text, int timeoutMs = 10'000);

  // Writes to the program's terminal; returns the time just before the write.
  int64_t type(std::string_view keys);
  // Puts bytes on the bus (as the radio); returns the time just after the write.
  int64_t busWrite(const std::vector<uint8_t>& bytes);
  // As many of the bytes as the device takes now, without waiting; how many it took.
  size_t busOffer(const uint8_t* bytes, size_t n);
  // A file of the program's working directory.
  std::string readFile(const std::string& name) const;
  // A new device behind the link, then the old one gone: the program sees a hang-up.
  void replug();

  // The serial device as the program names it.
  const std::string& device() const { return link_; }
  BusRadio& radio() { return radio_; }
  const e2e::TerminalScreen& screen() const { return *screen_; }
  std::string text(int row, int col, int len) const { return screen_->text(row, col, len); }
  uint64_t terminalBytes() const { return terminalBytes_; }
  int64_t lastTerminalReadNs() const { return lastTerminalReadNs_; }
  // Called after every read from the program's terminal, with the time of the read.
  std::function<void(int64_t)> onTerminal;

 private:
  void plug();
  void readTerminal();
  void readBus();

  std::string dir_;
  std::string link_;
  BusRadio radio_;
  int busMaster_ = -1;
  int busKeeper_ = -1;  // holds the device open until the program opens it
  int termMaster_ = -1;
  pid_t pid_ = -1;
  std::unique_ptr<e2e::TerminalScreen> screen_;
  uint64_t terminalBytes_ = 0;
  int64_t lastTerminalReadNs_ = 0;
};

}  // namespace bench
