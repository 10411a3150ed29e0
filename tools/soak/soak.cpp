// quillon_soak: a bounded run of random keys and random radio traffic against the real program
// in a pseudo-terminal, with the simulated radio on the bus. After every step the program is
// brought back to its main menu and must still answer a frequency read there, and its resident
// memory must stay within a small bound of what it used once warmed up. A program that quits
// because the keys asked it to is started again; one that dies, hangs or grows is a finding.
//
//   quillon_soak [--minutes N] [--seed S] [--rss-bound-kb K] [--verbose]
//
// Exit status 0 when nothing was found, 1 otherwise.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/screen_steps.hpp"

namespace {

using e2e::Harness;
using e2e::Ms;
namespace keys = e2e::keys;

using e2e::screens::kMenuPrompt;
using e2e::screens::shownFrequency;
// Steps of a session before its memory is taken as the baseline.
constexpr int kWarmUpSteps = 15;

struct Options {
  double minutes = 3;
  uint64_t seed = 0;
  // Growth over the baseline that counts as a leak; 0 checks nothing (a sanitized build keeps
  // freed memory in quarantine, and its leak checker at exit does that job).
  long rssBoundKb = 2048;
  bool verbose = false;
};

// Resident memory of a process in kB; none when it cannot be read.
std::optional<long> residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return std::nullopt;
}

std::string hexBytes(std::mt19937_64& rng, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", static_cast<unsigned>(rng() & 0xFF));
    out += buf;
  }
  return out;
}

class Soak {
 public:
  explicit Soak(const Options& o) : options_(o), rng_(o.seed) {}

  int run() {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int64_t>(options_.minutes * 60'000));
    startSession();
    while (std::chrono::steady_clock::now() < end && findings_ < 5) {
      if (restart_) startSession();
      ++steps_;
      randomStep();
      if (!settle()) continue;  // a new session was started, or a finding was recorded
      probe();
    }
    std::printf("soak: seed %" PRIu64
                ", %d steps, %d keys, %d radio events, %d sessions "
                "(%d quits by key, %d hang-ups), %d probes answered, largest resident %ld kB, "
                "largest growth after warm-up %ld kB, %d findings\n",
                options_.seed, steps_, keysSent_, radioEvents_, sessions_, quits_, hangups_,
                probes_, maxRss_, maxGrowth_, findings_);
    return findings_ == 0 ? 0 : 1;
  }

 private:
  // --- Sessions ---

  void startSession() {
    restart_ = false;
    h_.reset();  // the old one's processes and directory go first
    h_ = std::make_unique<Harness>();
    ++sessions_;
    h_->startSim({"--address", "04", "--fast"});
    e2e::QuillonOptions o;
    o.shell = "/bin/true";         // menu key "d" returns at once
    o.printer = "cat >/dev/null";  // the log printout goes nowhere
    h_->startQuillon(o);
    sessionSteps_ = 0;
    baselineRss_.reset();
    edgesKnown_ = false;
    if (!h_->waitForText(15, 29, kMenuPrompt)) finding("no main menu after the start");
  }

  void finding(const std::string& what) {
    ++findings_;
    std::fprintf(stderr, "soak: FINDING at step %d (seed %" PRIu64 "): %s\n", steps_, options_.seed,
                 what.c_str());
    std::fprintf(stderr, "soak: last actions:\n");
    for (const std::string& a : recent_) std::fprintf(stderr, "  %s\n", a.c_str());
    std::fprintf(stderr, "%s\n", h_ ? h_->screenText().c_str() : "");
    restart_ = true;
  }

  void note(std::string action) {
    if (options_.verbose) std::printf("%d: %s\n", steps_, action.c_str());
    recent_.push_back(std::move(action));
    if (recent_.size() > 25) recent_.pop_front();
  }

  // --- Random steps ---

  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  void randomStep() {
    if (restart_) return;
    const int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) {
      if (pick(3) == 0) {
        radioEvent();
      } else {
        key();
      }
    }
  }

  void key() {
    // Every menu letter and digit, the bound keys, typed numbers, editing keys; the keys that
    // quit from the main menu are rare so that sessions last.
    static const std::vector<std::string_view> kKeys = {"1",
                                                        "2",
                                                        "3",
                                                        "4",
                                                        "5",
                                                        "6",
                                                        "7",
                                                        "8",
                                                        "9",
                                                        "0",
                                                        "f",
                                                        "d",
                                                        "=",
                                                        "b",
                                                        "o",
                                                        "w",
                                                        "c",
                                                        "r",
                                                        "t",
                                                        "s",
                                                        "l",
                                                        "x",
                                                        "y",
                                                        "n",
                                                        "L",
                                                        "C",
                                                        "D",
                                                        "\r",
                                                        "\r",
                                                        "\r",
                                                        "\b",
                                                        "\t",
                                                        " ",
                                                        ".",
                                                        "-",
                                                        "\x03",
                                                        "\x7f",
                                                        keys::kF1,
                                                        keys::kF2,
                                                        keys::kF3,
                                                        keys::kF4,
                                                        keys::kF5,
                                                        keys::kF6,
                                                        keys::kF7,
                                                        keys::kF8,
                                                        keys::kF10,
                                                        keys::kUp,
                                                        keys::kDown,
                                                        keys::kLeft,
                                                        keys::kRight,
                                                        keys::kCtrlPgUp,
                                                        keys::kCtrlPgDn,
                                                        keys::kAltPgUp,
                                                        keys::kAltPgDn,
                                                        keys::kShiftPgUp,
                                                        keys::kShiftPgDn,
                                                        keys::kCtrlHome,
                                                        "\x1b[H",
                                                        "\x1b[F",
                                                        "\x1b[2~",
                                                        "\x1b[3~",
                                                        "\x1bOH",
                                                        "\x1b[5~",
                                                        "\x1b[6~"};
    std::string k;
    switch (pick(20)) {
      case 0:
        if (pick(8) == 0) {
          k = pick(2) ? std::string(keys::kEsc) : std::string(keys::kF9);
        } else {
          k = "\r";
        }
        break;
      case 1:
      case 2: {
        // A typed number, sometimes odd.
        static const char* kNumbers[] = {"14.2",     "7.05",     "145.5",       "0",  "-1",
                                         "99",       "32768",    "1e9",         "3.", ".5",
                                         "12:00:00", "01/02/03", "999999999999"};
        k = kNumbers[pick(static_cast<int>(std::size(kNumbers)))];
        if (pick(2)) k += "\r";
        break;
      }
      case 3:
        k = std::string(1, static_cast<char>(0x20 + pick(0x5F)));  // any printable byte
        break;
      default:
        k = std::string(kKeys[static_cast<size_t>(pick(static_cast<int>(kKeys.size())))]);
    }
    if (!h_->quillonPid()) return;
    note("key " + printable(k));
    try {
      h_->type(k);
      ++keysSent_;
    } catch (const std::exception&) {
      // The terminal closed under the key: the program has ended; settle() finds out how.
    }
    h_->waitUntil([] { return false; }, Ms{static_cast<int64_t>(pick(60))});
  }

  void radioEvent() {
    std::string command;
    switch (pick(14)) {
      case 0:
        command = "jam";
        break;
      case 1:
        command = "noise " + hexBytes(rng_, 1 + static_cast<size_t>(pick(20)));
        break;
      case 2: {
        // A frame of this radio with a random command and data.
        const char* kHeads[] = {"FE FE E0 04 ", "FE FE 00 04 ", "FE FE 04 E0 "};
        command = "raw " + std::string(kHeads[pick(3)]) +
                  hexBytes(rng_, 1 + static_cast<size_t>(pick(7))) + " FD";
        break;
      }
      case 3:
        command = std::string("split ") + (pick(2) ? "on" : "off");
        break;
      case 4: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "dial %.4f", 0.1 + pick(299000) / 10000.0);
        command = buf;
        break;
      }
      case 5: {
        const char* kModes[] = {"LSB", "USB", "AM", "CW", "RTTY", "FM"};
        command = std::string("mode ") + kModes[pick(6)];
        break;
      }
      case 6:
        command = std::string("filter ") + (pick(2) ? "narrow" : "normal");
        break;
      case 7:
        command = std::string("silent ") + (pick(4) ? "off" : "on");
        break;
      case 8:
        command = std::string("echo ") + (pick(4) ? "on" : "off");
        break;
      case 9:
        if (pick(10) == 0) {
          hangUp();
          return;
        }
        command = "jam";
        break;
      default:
        command = "noise FD";  // an end byte alone ends whatever was being collected
        break;
    }
    note("radio " + command);
    const std::string answer = h_->sim(command);
    ++radioEvents_;
    if (answer != "ok" && answer.rfind("error", 0) != 0) finding("simradio answered " + answer);
  }

  // The interface goes away: the program's port step finds no device and ends with its report.
  void hangUp() {
    note("radio hangup");
    ++hangups_;
    h_->sim("hangup");
    if (!h_->waitForTextAnywhere("Press ENTER to continue", Ms{15'000})) {
      // It may have ended already for a key typed just before.
      if (!h_->quillonPid()) {
        restart_ = true;
        return;
      }
      finding("no report after the interface went away");
      return;
    }
    for (int i = 0; i < 5 && h_->quillonPid(); ++i) {
      try {
        h_->type("\r");
      } catch (const std::exception&) {
      }
      h_->waitForExit(Ms{2000});
    }
    if (h_->quillonPid()) {
      finding("still running after the report of a vanished interface");
      return;
    }
    restart_ = true;
  }

  // --- Back to the main menu ---

  // True when the program is at its main menu and ready for a probe.
  bool settle() {
    if (restart_) return false;
    for (int attempt = 0; attempt < 60; ++attempt) {
      quiesce();
      if (!h_->quillonPid()) return ended();
      if (atMainMenu()) {
        ++sessionSteps_;
        return true;
      }
      // Out of prompts and sub-menus: Enter takes defaults, "x" and Esc leave menus, "n"
      // answers questions.
      // Esc only when the others have not helped: at the main menu it quits.
      static const char* kBack[] = {"\r", "\r", "x\r", "n", "\r", "0\r", "x"};
      const char* k =
          attempt >= 12 && pick(3) == 0 ? "\x1b" : kBack[pick(static_cast<int>(std::size(kBack)))];
      note(std::string("back ") + printable(k));
      try {
        h_->type(k);
      } catch (const std::exception&) {
      }
      h_->waitUntil([this] { return atMainMenu() || !h_->quillonPid(); }, Ms{300});
    }
    finding("cannot get back to the main menu");
    return false;
  }

  // Until the screen has stopped changing: keys typed earlier may still be at work.
  void quiesce() {
    int quiet = 0;
    for (int i = 0; i < 40 && quiet < 2 && h_->quillonPid(); ++i) {
      const size_t before = h_->screen().historySize();
      h_->waitUntil([] { return false; }, Ms{120});
      quiet = h_->screen().historySize() == before ? quiet + 1 : 0;
    }
  }

  bool atMainMenu() const {
    // The prompt with its input marker after it: the menu waits for a key.
    return h_->text(15, 29, static_cast<int>(kMenuPrompt.size())) == kMenuPrompt &&
           h_->glyph(15, 57) == e2e::kFullBlock;
  }

  // The program has ended: by a key (a normal quit, or a report acknowledged), or not.
  bool ended() {
    std::optional<int> status = h_->waitForExit(Ms{5000});
    if (!status) {
      finding("the terminal stayed open after the program ended");
      return false;
    }
    if (*status == 0 || *status == 1) {
      ++quits_;
      note("ended with " + std::to_string(*status));
      if (h_->screen().altScreen()) {
        finding("ended without leaving the alternate screen");
        return false;
      }
      restart_ = true;
      return false;
    }
    finding("ended with status " + std::to_string(*status));
    return false;
  }

  // --- The probe: a frequency read answered and shown, memory within its bound ---

  void probe() {
    // Only the IC-735 is on the bus; a radio chosen by key is put back by a new session.
    if (h_->screenText().find("[ MAIN MENU IC-735 ]") == std::string::npos) {
      note("another radio chosen; new session");
      restart_ = true;
      return;
    }
    for (const char* command : {"silent off", "echo on", "split off"}) h_->sim(command);
    if (!edgesKnown_ || pick(10) == 0) {
      note("probe: band edges");
      h_->type("b");
      if (!h_->waitForText(1, 43, "    0.10000 mHZ to    30.00000 mHZ  ", Ms{5000})) {
        if (!atMainMenu() || !h_->quillonPid()) return;  // a key still pending took over
        finding("band edges not shown");
        return;
      }
      edgesKnown_ = true;
    }
    // Tuned without its broadcast, so only an answered read can show it.
    const int64_t hz = 100'000 + static_cast<int64_t>(pick(2'990'000)) * 10;
    char dial[32];
    std::snprintf(dial, sizeof dial, "dial %.5f", static_cast<double>(hz) / 1e6);
    h_->sim("silent on");
    h_->sim(dial);
    h_->sim("silent off");
    note(std::string("probe: ") + dial + ", key 0");
    h_->type("0");
    if (!h_->waitForText(1, 43, shownFrequency(hz), Ms{5000})) {
      if (!atMainMenu() || !h_->quillonPid()) return;  // the read was cut short by a report
      // A hardware scan started by key moves the radio's dial on: what it reports now counts.
      const std::string state = h_->simState();
      const size_t at = state.find("frequency=");
      const double now =
          at == std::string::npos ? 0 : std::strtod(state.c_str() + at + 10, nullptr);
      const std::string nowShown = shownFrequency(static_cast<int64_t>(now * 1e6 + 0.5));
      if (state.find("scan=on") != std::string::npos && h_->text(1, 43, 17) == nowShown) return;
      finding("frequency read not shown: expected " + shownFrequency(hz) + "; " + state);
      return;
    }
    ++probes_;
    checkMemory();
  }

  void checkMemory() {
    std::optional<pid_t> pid = h_->quillonPid();
    if (!pid) return;
    std::optional<long> rss = residentKb(*pid);
    if (!rss) return;
    maxRss_ = std::max(maxRss_, *rss);
    if (sessionSteps_ < kWarmUpSteps) return;
    if (!baselineRss_) {
      baselineRss_ = *rss;
      note("baseline resident " + std::to_string(*rss) + " kB");
      return;
    }
    maxGrowth_ = std::max(maxGrowth_, *rss - *baselineRss_);
    if (options_.rssBoundKb > 0 && *rss > *baselineRss_ + options_.rssBoundKb) {
      finding("resident memory grew from " + std::to_string(*baselineRss_) + " kB to " +
              std::to_string(*rss) + " kB");
    }
  }

  static std::string printable(std::string_view s) {
    std::string out;
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b < 0x7F) {
        out += c;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", b);
        out += buf;
      }
    }
    return out;
  }

  Options options_;
  std::mt19937_64 rng_;
  std::unique_ptr<Harness> h_;
  std::deque<std::string> recent_;
  std::optional<long> baselineRss_;
  bool edgesKnown_ = false;
  bool restart_ = false;
  int sessionSteps_ = 0;
  int steps_ = 0, keysSent_ = 0, radioEvents_ = 0, sessions_ = 0, quits_ = 0, hangups_ = 0;
  int probes_ = 0, findings_ = 0;
  long maxRss_ = 0;
  long maxGrowth_ = 0;  // most resident memory above a session's baseline
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.seed = static_cast<uint64_t>(std::time(nullptr));
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--minutes" && i + 1 < argc) {
      o.minutes = std::strtod(argv[++i], nullptr);
    } else if (a == "--seed" && i + 1 < argc) {
      o.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--rss-bound-kb" && i + 1 < argc) {
      o.rssBoundKb = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      std::fprintf(stderr,
                   "usage: quillon_soak [--minutes N] [--seed S] [--rss-bound-kb K] [--verbose]\n");
      return 2;
    }
  }
  if (o.minutes <= 0) o.minutes = 3;
  try {
    return Soak(o).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 1;
  }
}
