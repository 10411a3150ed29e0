#include "e2e/harness.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it has to follow the failed call before anything else can overwrite it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writes all of it, waiting for room when the descriptor is full.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write() may take only part of the bytes; the view shrinks by that part and the next round
    // goes on at the first unsent byte.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The result of poll() is not needed: the next write() shows whether there is room.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(kTimeout.count()));
    } else {
      fail("write");
    }
  }
}

// High half first, two characters for each byte: FE 04 becomes "FE04". busRead() relies on that
// fixed width.
std::string forwardText(const uint8_t* bytes, size_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

std::string hexToBytes(std::string_view hex) {
  std::string out;
  std::string digits;
  // isspace() is undefined for negative values, hence the cast. Blanks go before pairing, so "FE
  // FE 04" and "FEFE04" both give three bytes.
  for (char c : hex)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2 != 0) throw std::invalid_argument("odd hex text: " + std::string(hex));
  for (size_t i = 0; i < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// Tells the parent at once why a child never got to run its program: the child writes the step
// that failed and its errno into a pipe that a successful exec() closes unwritten, so the
// parent's read ends with the exec either way. Without it a refused exec looks like a program
// that shows nothing, found only when a wait runs out.
class StartReport {
 public:
  // O_CLOEXEC is what makes a successful exec() close the child's write end and so end the
  // parent's read.
  StartReport() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fail("pipe2");
  }
  ~StartReport() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  // A copy would close the same two descriptors a second time.
  StartReport(const StartReport&) = delete;
  StartReport& operator=(const StartReport&) = delete;

  // In the child; only async-signal-safe calls.
  [[noreturn]] void failed(const char* step) {
    // errno is saved first. The rest is zero-filled and the loop stops one short of the array, so
    // the step text always ends in a zero.
    Entry e{errno, {}};
    for (size_t i = 0; step[i] != '\0' && i + 1 < sizeof e.step; ++i) e.step[i] = step[i];
    // An entry is far smaller than the size up to which pipe writes are atomic, so the parent gets
    // it whole or not at all.
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &e, sizeof e);
    ::_exit(127);
  }

  // In the parent, after the fork: returns once the child has exec'd, throws if it could not.
  void await(const std::string& program) {
    ::close(fds_[1]);
    // While the parent still held a write end, its read would never see the end of the pipe. The
    // -1 keeps the destructor from closing that number again.
    fds_[1] = -1;
    Entry e{};
    ssize_t n;
    while ((n = ::read(fds_[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    // A whole entry means a step failed; zero bytes mean that exec() closed the pipe.
    if (n == static_cast<ssize_t>(sizeof e)) {
      throw std::runtime_error("cannot start " + program + ": " + e.step + ": " +
                               std::strerror(e.err));
    }
  }

 private:
  struct Entry {
    int err;
    char step[64];
  };
  int fds_[2] = {-1, -1};
};

// A copy of the program that any user may run, as a descriptor for fexecve(); the file itself
// is gone once the descriptor is closed.
int openCopyForAnyone(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("open " + path);
  // The copy lives in memory and has no directory path, so permissions on the way to the original
  // do not matter to whoever runs it.
  const int fd = ::memfd_create("quillon", MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create");
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (std::string_view left = bytes; !left.empty();) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n <= 0) fail("copy of " + path);
    left.remove_prefix(static_cast<size_t>(n));
  }
  // Read and execute permission for everyone, since the descriptor is executed after the switch to
  // another user.
  if (::fchmod(fd, 0755) != 0) fail("fchmod");
  return fd;
}

// In a child about to exec: a mount namespace of its own in which each path shows /dev/null.
bool hidePaths(const std::vector<std::string>& paths) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Makes every mount private in the new namespace. Without this step the bind mounts below could
  // spread to the rest of the machine.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const std::string& p : paths)
    if (::mount("/dev/null", p.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return true;
}

}  // namespace

// --- Child ---

Child::Child(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
  // The descriptor turns readable when the process ends, so pumpUntil() can watch for exits and
  // data in one poll(). A child that has already ended can still be opened, as its pid stays taken
  // until waitpid().
  if (pidfd_ < 0) fail("pidfd_open");
}

Child::~Child() {
  // Once the status is collected the pid may belong to another process, so nothing is signalled
  // then. The process is killed by its own pid too, in case it has not yet become the leader of a
  // group.
  if (!status_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  ::close(pidfd_);
}

bool Child::reap() {
  if (status_) return true;
  int st = 0;
  // WNOHANG makes this return 0 while the child still runs, so reap() never blocks the loop.
  if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
  // An exit code is kept as it is; death by SIGKILL, signal 9, becomes 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

// --- Harness: directory ---

Harness::Harness() {
  // mkdtemp() replaces the six X in place, so it needs a string it may write to.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillon-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  dir_ = pattern;
}

Harness::~Harness() {
  // The children go first, so that they no longer write into the directory while it is being
  // removed.
  quillon_.reset();
  sim_.reset();
  for (int fd : {master_, bus_, simIn_, simOut_})
    if (fd >= 0) ::close(fd);
  // The overload with an error code does not throw for file system errors, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void Harness::writeFile(const std::string& name, std::string_view content) const {
  std::ofstream out(std::filesystem::path(dir_) / name, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open leaves the stream in error as well, so one test covers both steps.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::optional<std::string> Harness::readFile(const std::string& name) const {
  std::ifstream in(std::filesystem::path(dir_) / name, std::ios::binary);
  // No value means the file could not be opened; an empty file gives an empty string instead.
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// --- The event loop ---

bool Harness::pumpUntil(const std::function<bool()>& done, Ms timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so a condition that already holds succeeds even with a zero
    // timeout, and what the last poll() brought in still counts.
    if (done()) return true;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait early.
    auto left = std::chrono::ceil<Ms>(deadline - Clock::now());
    if (left.count() <= 0) return false;

    // Room for the five possible sources below. The set is rebuilt in each round because handlers
    // close descriptors and collect children.
    pollfd fds[5];
    std::function<void(short)> handlers[5];
    nfds_t n = 0;
    auto watch = [&](int fd, std::function<void(short)> handler) {
      fds[n] = {fd, POLLIN, 0};
      handlers[n++] = std::move(handler);
    };
    if (simOut_ >= 0) watch(simOut_, [this](short) { readSim(); });
    // A pidfd stays readable after the exit, so watching it once the status is known would make
    // poll() return at once every time.
    if (sim_ && !sim_->status()) watch(sim_->pidfd(), [this](short) { sim_->reap(); });
    if (master_ >= 0) watch(master_, [this](short) { readQuillon(); });
    if (quillon_ && !quillon_->status())
      watch(quillon_->pidfd(), [this](short) { quillon_->reap(); });
    // Left out after a hang-up for the same reason: the descriptor would report it without end.
    if (bus_ >= 0 && !busHungUp_) watch(bus_, [this](short) { readBus(); });
    if (n == 0) return done();  // nothing left that could change anything

    int ready = ::poll(fds, n, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) fail("poll");
    // After an interrupted poll() the results are not used. Any event calls the handler, a hang-up
    // too, and its read() then finds the end.
    for (nfds_t i = 0; ready > 0 && i < n; ++i)
      if (fds[i].revents) handlers[i](fds[i].revents);
  }
}

// --- The simulated radio ---

void Harness::startSim(std::vector<std::string> args) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of programs started later; a stray copy of the write end
  // would keep the simulator from seeing its input end. The copies that dup2() makes in the child
  // do not carry the flag and survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) fail("pipe2");
  std::vector<char*> argv;
  std::string bin = SIMRADIO_BIN;
  argv.push_back(bin.data());
  // argv points into bin and args, so neither may change before the exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Created before the fork so that parent and child share its pipe.
  StartReport report;
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    report.failed("execv");
  }
  ::close(in[0]);
  ::close(out[1]);
  simIn_ = in[1];
  simOut_ = out[0];
  setNonBlocking(simOut_);
  // Owned before await() can throw, so a failed start is still collected.
  sim_ = std::make_unique<Child>(pid);
  report.await(bin);
  // The path arrives as a PTY line through readSim(). If the simulator ends first and nothing else
  // is open, the loop has nothing to watch and gives up at once.
  if (!pumpUntil([this] { return !simPty_.empty(); }, kTimeout))
    throw std::runtime_error("simradio did not report its device");
}

void Harness::readSim() {
  char buf[4096];
  ssize_t n = ::read(simOut_, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    ::close(simOut_);
    // Takes the descriptor out of the set that pumpUntil() watches.
    simOut_ = -1;
    return;
  }
  simBuffer_.append(buf, static_cast<size_t>(n));
  // A read may end in the middle of a line; the rest stays in simBuffer_ until its newline comes.
  for (size_t eol; (eol = simBuffer_.find('\n')) != std::string::npos;) {
    std::string line = simBuffer_.substr(0, eol);
    simBuffer_.erase(0, eol + 1);
    simLine(line);
  }
}

void Harness::simLine(const std::string& line) {
  if (line.rfind("PTY ", 0) == 0) {
    simPty_ = line.substr(4);
  } else if (line.rfind("HEARD ", 0) == 0) {
    std::istringstream fields(line.substr(6));
    Heard h{};
    fields >> h.ms >> h.frame;
    heard_.push_back(h);
  } else if (line.rfind("COLLISION ", 0) == 0) {
    std::istringstream fields(line.substr(10));
    Collision c{};
    fields >> c.ms >> c.cause >> c.wire;
    collisions_.push_back(c);
  } else if (line.rfind("STATE ", 0) == 0) {
    states_.push_back(line.substr(6));
  } else {
    answers_.push_back(line);
  }
}

std::string Harness::sim(const std::string& command, Ms timeout) {
  if (simIn_ < 0) throw std::logic_error("simradio is not running");
  // The position is noted before sending: with three answers stored, this command's answer is
  // answers_[3].
  size_t answer = answers_.size();
  writeAll(simIn_, command + "\n");
  if (!pumpUntil([&] { return answers_.size() > answer; }, timeout)) return "timeout";
  return answers_[answer];
}

std::string Harness::simState(Ms timeout) {
  size_t state = states_.size();
  std::string answer = sim("state", timeout);
  // There is no further wait for the summary: if none has come by the time of the answer, the
  // answer itself is returned.
  if (answer != "ok" || states_.size() <= state) return answer;
  return states_[state];
}

std::optional<int64_t> Harness::waitForHeard(std::string_view hexFrame, Ms timeout) {
  std::optional<int64_t> at;
  pumpUntil(
      [&] {
        for (size_t i = heardMatched_; i < heard_.size(); ++i) {
          if (heard_[i].frame == hexFrame) {
            // Frames before the match are passed over for good: after A, B, C and a match on B,
            // the next search starts at C. A timeout leaves the position as it was.
            heardMatched_ = i + 1;
            at = heard_[i].ms;
            return true;
          }
        }
        return false;
      },
      timeout);
  return at;
}

bool Harness::waitForCollisions(size_t count, Ms timeout) {
  return pumpUntil([&] { return collisions_.size() >= count; }, timeout);
}

std::vector<std::string> Harness::waitForFrames(size_t from, size_t count, Ms timeout) {
  pumpUntil([&] { return heard_.size() >= from + count; }, timeout);
  std::vector<std::string> frames;
  // Takes all frames from that position on, so there may be more than count.
  for (size_t i = from; i < heard_.size(); ++i) frames.push_back(heard_[i].frame);
  return frames;
}

bool Harness::waitForQuietBus(Ms quiet, Ms timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const size_t before = heard_.size();
    if (!pumpUntil([&] { return heard_.size() > before; }, quiet)) return true;
    // Gives up when another full quiet period would end after the deadline. With 500 ms of quiet
    // and a 10 s limit, a frame at 9.6 s ends the wait with false.
    if (Clock::now() + quiet > deadline) return false;
  }
}

void Harness::closeSimInput() {
  if (simIn_ >= 0) ::close(simIn_);
  simIn_ = -1;
}

std::optional<int> Harness::waitForSimExit(Ms timeout) {
  if (!sim_) return std::nullopt;
  pumpUntil([this] { return sim_->status().has_value(); }, timeout);
  return sim_->status();
}

// --- Our own controller on the bus ---

void Harness::openBus() {
  bus_ = ::open(simPty_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (bus_ < 0) fail("open " + simPty_);
  termios tio{};
  ::tcgetattr(bus_, &tio);
  // Raw mode, as otherwise the terminal layer could echo, translate or hold back bytes until a
  // line end.
  cfmakeraw(&tio);
  ::tcsetattr(bus_, TCSANOW, &tio);
}

void Harness::busWrite(std::string_view hexBytes) {
  writeAll(bus_, hexToBytes(hexBytes));
}

void Harness::readBus() {
  uint8_t buf[512];
  ssize_t n = ::read(bus_, buf, sizeof buf);
  if (n > 0) {
    busBytes_ += forwardText(buf, static_cast<size_t>(n));
    ++busReads_;
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    // The end of the device or a real read error, as opposed to having no data just now.
    busHungUp_ = true;
  }
}

std::string Harness::busRead(size_t count, Ms timeout) {
  // Two characters per byte, so 6 bytes need 12. Surplus text stays for the next call.
  pumpUntil([&] { return busBytes_.size() >= 2 * count; }, timeout);
  std::string taken = busBytes_.substr(0, 2 * count);
  busBytes_.erase(0, taken.size());
  return taken;
}

std::string Harness::busReadFor(Ms window) {
  // A condition that never holds makes the loop serve everything for the whole window. Bytes that
  // came earlier and were not taken are returned too.
  pumpUntil([] { return false; }, window);
  return std::exchange(busBytes_, std::string());
}

bool Harness::waitForBusHangup(Ms timeout) {
  return pumpUntil([this] { return busHungUp_; }, timeout);
}

// --- Quillon ---

void Harness::startQuillon(QuillonOptions options) {
  screen_ = std::make_unique<TerminalScreen>([this](std::string_view reply) {
    if (master_ >= 0) writeAll(master_, reply);
  });

  std::vector<std::pair<std::string, std::string>> vars = {
      {"PATH", ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", dir_},
      // Where settings are rescued to when the current directory cannot take them: never the
      // machine's own /tmp.
      {"TMPDIR", dir_},
      {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},
      {"QUILLON_COM1", options.com1 ? *options.com1 : simPty_},
  };
  // A sanitized build's settings go through, so the program's reports land where the run
  // that started the tests looks for them instead of on the terminal under test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = ::getenv(name)) vars.emplace_back(name, value);
  }
  if (options.com2) vars.emplace_back("QUILLON_COM2", *options.com2);
  if (options.printer) vars.emplace_back("QUILLON_PRINTER", *options.printer);
  if (options.shell) vars.emplace_back("SHELL", *options.shell);
  // Lock files only for the tests that ask for them (QUILLON_LOCK_DIR in env): in the machine's
  // /var/lock, a pty number that another test's simulator reuses while an earlier program still
  // holds its lock would refuse the port. A directory that does not exist skips the lock.
  const bool ownLockDir = std::any_of(options.env.begin(), options.env.end(),
                                      [](const auto& v) { return v.first == "QUILLON_LOCK_DIR"; });
  if (!ownLockDir) vars.emplace_back("QUILLON_LOCK_DIR", dir_ + "/no-lock-directory");
  // A variable given again replaces the harness's own: the program would see only the first.
  for (auto& v : options.env) {
    auto same =
        std::find_if(vars.begin(), vars.end(), [&](const auto& o) { return o.first == v.first; });
    if (same != vars.end()) {
      same->second = v.second;
    } else {
      vars.push_back(v);
    }
  }
  // The terminal exists only in the child: its path is written there, into room made here.
  constexpr size_t kTerminalPathRoom = 64;
  std::string ownTerminalVar;
  if (options.comOnOwnTerminal != 0) {
    ownTerminalVar = "QUILLON_COM" + std::to_string(options.comOnOwnTerminal);
    std::erase_if(vars, [&](const auto& v) { return v.first == ownTerminalVar; });
    vars.emplace_back(ownTerminalVar, std::string(kTerminalPathRoom, '\0'));
  }
  std::vector<std::string> envStrings;
  for (auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  char* ownTerminalSlot = nullptr;
  if (!ownTerminalVar.empty())
    ownTerminalSlot = envStrings.back().data() + ownTerminalVar.size() + 1;
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = QUILLON_BIN;
  char* argv[] = {bin.data(), nullptr};

  // Another user may not reach the build tree (a checkout under /root is 0700): that user runs
  // a copy, opened here while we may still read it, so no directory on its path matters.
  int program = -1;
  if (options.user) {
    auto [uid, gid] = *options.user;
    if (::chown(dir_.c_str(), uid, gid) != 0) fail("chown " + dir_);
    if (!simPty_.empty() && ::chown(simPty_.c_str(), uid, gid) != 0) fail("chown " + simPty_);
    program = openCopyForAnyone(bin);
  }

  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kCols;
  StartReport report;
  pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) fail("forkpty");
  if (pid == 0) {
    if (::chdir(dir_.c_str()) != 0) report.failed("chdir");
    if (ownTerminalSlot != nullptr) {
      const ssize_t n = ::readlink("/proc/self/fd/0", ownTerminalSlot, kTerminalPathRoom - 1);
      if (n <= 0) report.failed("readlink of the terminal");
      ownTerminalSlot[n] = '\0';
    }
    if (options.stdinFromDevNull) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) report.failed("stdin from /dev/null");
      ::close(null);
    }
    if (!options.hiddenPaths.empty() && !hidePaths(options.hiddenPaths))
      report.failed("hiding paths");
    if (options.fileSizeLimit) {
      rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) report.failed("setrlimit");
    }
    if (options.user) {
      auto [uid, gid] = *options.user;
      if (::setgroups(0, nullptr) != 0) report.failed("setgroups");
      if (::setgid(gid) != 0) report.failed("setgid");
      if (::setuid(uid) != 0) report.failed("setuid");
      ::fexecve(program, argv, envp.data());
      report.failed("fexecve of the copy");
    }
    ::execve(argv[0], argv, envp.data());
    report.failed("execve");
  }
  if (program >= 0) ::close(program);
  quillon_ = std::make_unique<Child>(pid);
  report.await(bin);
  if (const char* slave = ::ptsname(master_)) slavePath_ = slave;
  setNonBlocking(master_);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

void Harness::readQuillon() {
  char buf[8192];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) {
    screen_->feed(std::string_view(buf, static_cast<size_t>(n)));
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    // EIO: the program and everything it started have closed the terminal. Its modes stay
    // with the device until the master side closes too.
    if (!slavePath_.empty()) {
      // Opened again before the master closes, because the modes are lost with it.
      const int slave = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      termios modes{};
      if (slave >= 0 && ::tcgetattr(slave, &modes) == 0) modesAtClose_ = modes;
      if (slave >= 0) ::close(slave);
    }
    ::close(master_);
    // waitForExit() takes this as the sign that the last output has been read.
    master_ = -1;
  }
}

void Harness::type(std::string_view keys) {
  if (master_ < 0) throw std::logic_error("Quillon's terminal is closed");
  // Only sends; what the program shows in return is read by the next wait.
  writeAll(master_, keys);
}

void Harness::writeOverScreen(std::string_view bytes) {
  const int fd = ::open(slavePath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("open " + slavePath_);
  writeAll(fd, bytes);
  ::close(fd);
}

bool Harness::waitForText(int row, int col, std::string_view text, Ms timeout) {
  if (!screen_) return false;
  // Screen output is fed only inside pumpUntil(), so nothing shown in answer to a preceding type()
  // can slip by before this position is taken.
  size_t from = screen_->historySize();
  std::u32string wanted = codePoints(text);
  return pumpUntil([&] { return screen_->findSince(from, row, col, wanted).has_value(); }, timeout);
}

bool Harness::waitForTextAnywhere(std::string_view text, Ms timeout) {
  if (!screen_) return false;
  size_t from = screen_->historySize();
  std::u32string wanted = codePoints(text);
  return pumpUntil([&] { return screen_->findAnywhereSince(from, wanted).has_value(); }, timeout);
}

std::optional<Seen> Harness::firstSeen(int row, int col, std::string_view text) const {
  if (!screen_) return std::nullopt;
  // Searches the history from its beginning and does not wait.
  return screen_->findSince(0, row, col, codePoints(text));
}

std::optional<Seen> Harness::firstSeenAnywhere(std::string_view text) const {
  if (!screen_) return std::nullopt;
  return screen_->findAnywhereSince(0, codePoints(text));
}

std::optional<int> Harness::waitForExit(Ms timeout) {
  if (!quillon_) return std::nullopt;
  // Its last output too: the terminal closes once the program and its children have gone.
  pumpUntil([this] { return quillon_->status().has_value() && master_ < 0; }, timeout);
  // After a timeout this may hold a status although the terminal is still open, for instance when
  // a child of the program keeps it.
  return quillon_->status();
}

bool Harness::waitUntil(const std::function<bool()>& done, Ms timeout) {
  return pumpUntil(done, timeout);
}

void Harness::signalQuillon(int sig) {
  // The status is set only by a wait. A program that has ended since then is not yet collected, so
  // its pid cannot have passed to another process.
  if (!quillon_ || quillon_->status()) throw std::logic_error("Quillon is not running");
  if (::kill(quillon_->pid(), sig) != 0) fail("kill");
}

termios Harness::terminalModes() const {
  termios modes{};
  // On the master side the terminal's modes are those of the other side.
  if (::tcgetattr(master_, &modes) != 0) fail("tcgetattr");
  return modes;
}

void Harness::setTerminalModes(const termios& modes) {
  if (::tcsetattr(master_, TCSANOW, &modes) != 0) fail("tcsetattr");
}

std::optional<pid_t> Harness::quillonPid() const {
  if (!quillon_ || quillon_->status()) return std::nullopt;
  return quillon_->pid();
}

void Harness::hangUpQuillon() {
  if (master_ < 0) throw std::logic_error("Quillon's terminal is closed");
  ::close(master_);
  // With the master gone, waitForExit() waits for the exit status alone, and modesAtClose_ stays
  // as it was.
  master_ = -1;
}

bool Harness::canHidePaths() {
  // Tried in a child, because the new namespace and its mounts would otherwise stay with the test
  // process.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) ::_exit(hidePaths({"/bin/true"}) ? 0 : 1);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace e2e
