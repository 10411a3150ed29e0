#pragma once
// End-to-end harness: a fresh temporary current directory, the simulated radio on its
// pseudo-terminal, and build/quillon in an 80x25 xterm-like pseudo-terminal read back through
// libvterm. Every wait is a poll() on the processes' descriptors up to a deadline; nothing
// sleeps. The destructor kills whatever still runs and removes the directory.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unit/platform/terminal_screen.hpp"

namespace e2e {

using Ms = std::chrono::milliseconds;
// An upper bound for anything to happen, generous for a loaded machine.
inline constexpr Ms kTimeout{10'000};

// The bytes an xterm sends for the keys.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF6 = "\x1b[17~";
inline constexpr std::string_view kF7 = "\x1b[18~";
inline constexpr std::string_view kF8 = "\x1b[19~";
inline constexpr std::string_view kF9 = "\x1b[20~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kCtrlPgUp = "\x1b[5;5~";
inline constexpr std::string_view kCtrlPgDn = "\x1b[6;5~";
inline constexpr std::string_view kAltPgUp = "\x1b[5;3~";
inline constexpr std::string_view kAltPgDn = "\x1b[6;3~";
inline constexpr std::string_view kShiftPgUp = "\x1b[5;2~";
inline constexpr std::string_view kShiftPgDn = "\x1b[6;2~";
inline constexpr std::string_view kCtrlHome = "\x1b[1;5H";
}  // namespace keys

// The PC glyphs as the terminal shows them.
inline constexpr char32_t kHeart = U'\u2665';
inline constexpr char32_t kFullBlock = U'\u2588';

struct QuillonOptions {
  // QUILLON_COM1; the simulator's device when not given.
  std::optional<std::string> com1;
  std::optional<std::string> com2;
  // 1 or 2: QUILLON_COM1 or QUILLON_COM2 names the program's own terminal, as $(tty) would.
  int comOnOwnTerminal = 0;
  std::optional<std::string> printer;  // QUILLON_PRINTER
  std::optional<std::string> shell;    // SHELL
  // Further variables, set last.
  std::vector<std::pair<std::string, std::string>> env;
  // RLIMIT_FSIZE for the program: 0 makes every write to a file fail as on a full disk.
  std::optional<rlim_t> fileSizeLimit;
  // Run as this user and group (needs root); the temporary directory and the simulator's
  // device are handed to that user first, and the user runs a copy of the program, so that the
  // build tree need not be reachable for it.
  std::optional<std::pair<uid_t, gid_t>> user;
  // Paths that the program sees as /dev/null, in a mount namespace of its own (needs root; see
  // canHidePaths()).
  std::vector<std::string> hiddenPaths;
  // Standard input from /dev/null instead of the terminal (output still goes to the terminal).
  bool stdinFromDevNull = false;
};

struct Heard {
  int64_t ms;         // the simulator's monotonic clock
  std::string frame;  // "FEFE04E003FD"
};

// A collision the simulator made, as its log names it.
struct Collision {
  int64_t ms;
  std::string cause;  // "forced" (made on purpose) or "overlap"
  std::string wire;   // the garbled bytes the wire carried
};

// A child process with a descriptor that becomes readable when it ends.
class Child {
 public:
  Child(pid_t pid);
  ~Child();  // kills it (and its process group) unless it has ended
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int pidfd() const { return pidfd_; }
  pid_t pid() const { return pid_; }
  // Collects the exit once pidfd is readable; true when it has ended.
  bool reap();
  std::optional<int> status() const { return status_; }  // 128 + signal for a signal

 private:
  pid_t pid_;
  int pidfd_;
  std::optional<int> status_;
};

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // The temporary current directory.
  const std::string& dir() const { return dir_; }
  void writeFile(const std::string& name, std::string_view content) const;
  std::optional<std::string> readFile(const std::string& name) const;

  // --- The simulated radio ---
  // Starts tools' simradio with these arguments and waits for its device path.
  void startSim(std::vector<std::string> args = {"--address", "auto", "--fast"});
  const std::string& simPty() const { return simPty_; }
  // Sends one command line and returns its answer ("ok", "error ..."); "timeout" when none
  // came.
  std::string sim(const std::string& command, Ms timeout = kTimeout);
  // The summary line of "state" (without its "STATE " prefix).
  std::string simState(Ms timeout = kTimeout);
  // The next frame heard with this forward text, after the last one matched: its time in ms.
  std::optional<int64_t> waitForHeard(std::string_view hexFrame, Ms timeout = kTimeout);
  const std::vector<Heard>& heard() const { return heard_; }
  // The collisions logged so far (the simulator's log must be on), and a wait for count of them.
  const std::vector<Collision>& collisions() const { return collisions_; }
  bool waitForCollisions(size_t count, Ms timeout = kTimeout);
  // The frames heard from position `from` of heard() on, once at least count of them have come
  // (fewer when time ran out).
  std::vector<std::string> waitForFrames(size_t from, size_t count, Ms timeout = kTimeout);
  // True once no frame has been heard for `quiet` in a row; false when frames kept coming until
  // the timeout.
  bool waitForQuietBus(Ms quiet, Ms timeout = kTimeout);
  // The end of its standard input, as when whoever drives it goes away.
  void closeSimInput();
  std::optional<int> waitForSimExit(Ms timeout = kTimeout);

  // --- A controller of our own on the simulator's bus (to test the simulator alone) ---
  void openBus();
  void busWrite(std::string_view hexBytes);
  // The next count bytes from the bus as forward text; what arrived when time ran out.
  std::string busRead(size_t count, Ms timeout = kTimeout);
  // Everything that arrives within the window (for asserting silence).
  std::string busReadFor(Ms window);
  // How many reads the bytes taken so far came in.
  int busReads() const { return busReads_; }
  // The device reported a hang-up.
  bool waitForBusHangup(Ms timeout = kTimeout);

  // --- Quillon ---
  // Throws at once, with the reason, when the program could not be started at all.
  void startQuillon(QuillonOptions options = {});
  void type(std::string_view keys);
  // Writes to Quillon's terminal as another program would (a wall message): the bytes reach
  // the screen, and the program knows nothing of them.
  void writeOverScreen(std::string_view bytes);
  std::string text(int row, int col, int len) const { return screen_->text(row, col, len); }
  char32_t glyph(int row, int col) const { return screen_->cell(row, col).ch; }
  int fg(int row, int col) const { return screen_->cell(row, col).fg; }
  int bg(int row, int col) const { return screen_->cell(row, col).bg; }
  std::string screenText() const { return screen_ ? screen_->dump() : std::string(); }
  const TerminalScreen& screen() const { return *screen_; }
  // True once the text has been shown at (row, col) at any moment since the call (or is there
  // now).
  bool waitForText(int row, int col, std::string_view text, Ms timeout = kTimeout);
  bool waitForTextAnywhere(std::string_view text, Ms timeout = kTimeout);
  // The first time in the whole run that the text was shown there.
  std::optional<Seen> firstSeen(int row, int col, std::string_view text) const;
  std::optional<Seen> firstSeenAnywhere(std::string_view text) const;
  // The program's terminal as it sees it (/dev/pts/N); empty before the start.
  const std::string& terminalPath() const { return slavePath_; }
  // Quillon's exit status (128 + signal when killed by one).
  std::optional<int> waitForExit(Ms timeout = kTimeout);

  // Serves the processes until done() holds or the time is up; returns done().
  bool waitUntil(const std::function<bool()>& done, Ms timeout = kTimeout);
  void signalQuillon(int sig);
  // The modes of Quillon's terminal now, and set from outside as a shell sets its own while the
  // program is stopped.
  termios terminalModes() const;
  void setTerminalModes(const termios& modes);
  // The running program's process id; none before the start or once it has ended.
  std::optional<pid_t> quillonPid() const;
  // Closes the test's side of Quillon's terminal, as when a terminal window is closed: the
  // program gets SIGHUP and its terminal reads fail. Screen and modes are gone with it.
  void hangUpQuillon();
  // The modes of Quillon's terminal as the program and its children left it, read when the
  // last of them closed it; none before that.
  const std::optional<termios>& modesAtClose() const { return modesAtClose_; }
  // Whether hiddenPaths can work here (a private mount namespace and bind mounts).
  static bool canHidePaths();

 private:
  // Serves every descriptor until done() holds or the time is up; returns done().
  bool pumpUntil(const std::function<bool()>& done, Ms timeout);
  void readSim();
  void readQuillon();
  void readBus();
  void simLine(const std::string& line);

  std::string dir_;

  std::unique_ptr<Child> sim_;
  int simIn_ = -1;
  int simOut_ = -1;
  std::string simBuffer_;
  std::string simPty_;
  std::vector<std::string> answers_;
  std::vector<std::string> states_;
  std::vector<Heard> heard_;
  std::vector<Collision> collisions_;
  size_t heardMatched_ = 0;

  int bus_ = -1;
  std::string busBytes_;  // forward text not yet taken
  int busReads_ = 0;
  bool busHungUp_ = false;

  std::unique_ptr<Child> quillon_;
  int master_ = -1;
  std::string slavePath_;
  std::optional<termios> modesAtClose_;
  std::unique_ptr<TerminalScreen> screen_;
};

}  // namespace e2e
