/*
 * Runs a program between two pseudo-terminals, one as its screen and keyboard and one as its
 * serial line, and reads its CPU and memory figures from /proc. After start() forks the program,
 * its output is read only inside a pump, as no thread serves the devices. A pump waits on both
 * masters and hands what came to the radio, whose reply goes straight back, or to the emulated
 * screen. The waits are loops around pump(), and stop() pumps too while the program ends. A
 * descriptor of -1 is closed and left out of the polling.
 */
#include "runner/session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Close-on-exec keeps programs started later, by this session or another, from inheriting a master
// and holding the pair open after it is closed here.
void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void writeAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // The descriptors are non-blocking, so a write may take only a part: done moves past what was
  // taken, and a full device or a signal just means another try.
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;  // the other side is gone; the scenario notices it by what stops arriving
    }
  }
}

}  // namespace

int64_t nowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

namespace {

// From now to the deadline; zero once it has passed.
timespec timeLeft(int64_t deadlineNs) {
  // ppoll refuses a negative time, so a passed deadline becomes a poll that returns at once.
  const int64_t left = std::max<int64_t>(0, deadlineNs - nowNs());
  return {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
}

}  // namespace

double clockTicksPerSecond() {
  return static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double tickPercent(const ProcessFigures& from, const ProcessFigures& to, int64_t wallNs) {
  // Ticks to seconds, then to a share of the wall time: 50 ticks at 100 per second are 0.5 s,
  // which over 2 s of wall time is 25 %.
  return 100.0 * static_cast<double>(to.cpuTicks - from.cpuTicks) / clockTicksPerSecond() /
         (static_cast<double>(wallNs) / 1e9);
}

double cpuPercent(const ProcessFigures& from, const ProcessFigures& to, int64_t wallNs) {
  if (to.cpuNs <= 0) return tickPercent(from, to, wallNs);
  return 100.0 * static_cast<double>(to.cpuNs - from.cpuNs) / static_cast<double>(wallNs);
}

std::string largestPrivate(pid_t pid, size_t count) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::vector<std::pair<int64_t, std::string>> areas;
  std::string line, area;
  while (std::getline(smaps, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    // In smaps the field lines begin with a word ending in a colon, while an area begins with its
    // address range, which has a dash. The area's name is kept for the Private_Dirty line that
    // follows it.
    if (!first.empty() && first.back() != ':' && first.find('-') != std::string::npos) {
      // An area's first line: addresses, mode, offset, device, inode and its name if any.
      std::string skip, name;
      for (int i = 0; i < 4; ++i) words >> skip;
      words >> name;
      // A name without a slash, such as [heap], stays whole because npos + 1 wraps to 0; a
      // library's path is cut to its file name.
      area = name.empty() ? "anonymous" : name.substr(name.rfind('/') + 1);
    } else if (first == "Private_Dirty:") {
      int64_t kib = 0;
      words >> kib;
      if (kib > 0) areas.emplace_back(kib, area);
    }
  }
  // Areas of one name counted together.
  std::vector<std::pair<int64_t, std::string>> byName;
  // No structured binding: clang 14 cannot capture one in the lambda.
  for (const auto& entry : areas) {
    const int64_t kib = entry.first;
    const std::string& name = entry.second;
    auto it =
        std::find_if(byName.begin(), byName.end(), [&](const auto& b) { return b.second == name; });
    if (it == byName.end()) {
      byName.emplace_back(kib, name);
    } else {
      it->first += kib;
    }
  }
  // Sorting through reverse iterators puts the largest area first.
  std::sort(byName.rbegin(), byName.rend());
  std::string out;
  for (size_t i = 0; i < std::min(count, byName.size()); ++i) {
    if (!out.empty()) out += ", ";
    out += byName[i].second + " " + std::to_string(byName[i].first);
  }
  return out;
}

std::optional<ProcessFigures> readProcess(pid_t pid) {
  ProcessFigures f;
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream stat(base + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name may hold blanks; the fields after it are counted from its ")".
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string w; rest >> w;) fields.push_back(w);
  // fields[0] is the state, the third field of the line, so utime and stime, fields 14 and 15, are
  // at 11 and 12.
  if (fields.size() < 13) return std::nullopt;
  f.cpuTicks = std::stoll(fields[11]) + std::stoll(fields[12]);  // utime, stime
  // Only stat is required. Where one of the files from here on cannot be read, its figures stay 0.
  std::ifstream sched(base + "/schedstat");
  int64_t waitedNs = 0;
  sched >> f.cpuNs >> waitedNs >> f.runs;
  std::ifstream status(base + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) f.vmHwmKiB = std::stoll(line.substr(6));
    if (line.rfind("VmRSS:", 0) == 0) f.vmRssKiB = std::stoll(line.substr(6));
  }
  std::ifstream rollup(base + "/smaps_rollup");
  while (std::getline(rollup, line)) {
    if (line.rfind("Private_Dirty:", 0) == 0) f.privateDirtyKiB = std::stoll(line.substr(14));
    if (line.rfind("Private_Clean:", 0) == 0) f.privateCleanKiB = std::stoll(line.substr(14));
  }
  return f;
}

Session::Session(uint8_t radioAddress) : radio_(radioAddress) {
  char tmpl[] = "/tmp/quillon-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) fail("mkdtemp");
  dir_ = tmpl;
  link_ = dir_ + "/com1";
  plug();
}

// stop() comes first because it still pumps both devices while the program ends; the directory
// goes last, once nothing runs in it.
Session::~Session() {
  stop();
  if (busMaster_ >= 0) ::close(busMaster_);
  if (busKeeper_ >= 0) ::close(busKeeper_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// The new pair is complete before the link moves to it, and the old pair is closed only after
// that, so a program that reopens the link on the hang-up finds the new device.
void Session::plug() {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
  // Raw mode keeps the line from echoing the radio's bytes back or translating any of them before
  // the program has made its own settings.
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B1200);
  ::cfsetospeed(&tio, B1200);
  ::tcsetattr(slave, TCSANOW, &tio);
  setNonBlocking(master);
  const std::string path = ::ttyname(slave);
  const std::string next = link_ + ".next";
  std::filesystem::remove(next);
  std::filesystem::create_symlink(path, next);
  // rename replaces the old link in one step, so there is no moment without a device under that
  // name.
  std::filesystem::rename(next, link_);
  if (busMaster_ >= 0) ::close(busMaster_);
  if (busKeeper_ >= 0) ::close(busKeeper_);
  busMaster_ = master;
  busKeeper_ = slave;
  ::fcntl(busKeeper_, F_SETFD, FD_CLOEXEC);
}

void Session::replug() {
  plug();
}

void Session::writeFile(const std::string& name, std::string_view content) const {
  std::ofstream out(dir_ + "/" + name, std::ios::binary);
  out << content;
}

// Everything is prepared before the fork, which leaves the child only chdir, execve and _exit. The
// screen is new at each start, but the count of terminal bytes runs on.
void Session::start(const std::vector<std::string>& argv) {
  screen_ = std::make_unique<e2e::TerminalScreen>([this](std::string_view reply) {
    if (termMaster_ >= 0) writeAll(termMaster_, reply.data(), reply.size());
  });
  std::vector<std::string> env = {
      std::string("PATH=") + (::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"),
      "HOME=" + dir_,
      "TERM=" + term,
      "LANG=C.UTF-8",
      "QUILLON_COM1=" + link_,
      "QUILLON_PRINTER=cat >/dev/null",
  };
  // A setting given again (QUILLON_COM1 naming a tap's device, say) replaces the default.
  for (const std::string& e : environment) {
    // The name keeps its "=", so TERM=vt100 replaces the TERM entry and could not match a longer
    // name that begins with TERM.
    const std::string name = e.substr(0, e.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(),
                             [&](const std::string& d) { return d.rfind(name, 0) == 0; });
    if (same != env.end()) {
      *same = e;
    } else {
      env.push_back(e);
    }
  }
  // These arrays point into the strings of env and argvCopy, so neither may change before the
  // exec.
  std::vector<char*> envp, args;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (std::string& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  winsize size{};
  size.ws_row = e2e::kRows;
  size.ws_col = e2e::kCols;
  const pid_t pid = ::forkpty(&termMaster_, nullptr, nullptr, &size);
  if (pid < 0) fail("forkpty");
  if (pid == 0) {
    // execve does not search PATH and runs after the chdir, so a relative argv[0] would be looked
    // up from the session's directory.
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  setNonBlocking(termMaster_);
  pid_ = pid;
}

void Session::stop() {
  // The scenario that installed it may be gone by now.
  onTerminal = nullptr;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const int64_t until = nowNs() + 2'000'000'000;
    int status = 0;
    // Pumping between the checks, at most 10 ms at a time, keeps a program that still writes on
    // its way out from blocking on a full terminal. After 2 s it is killed.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (nowNs() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      pump(nowNs() + 10'000'000);
    }
    // Makes running() false and lets a second stop(), such as the destructor's, pass over the
    // signals.
    pid_ = -1;
  }
  if (termMaster_ >= 0) ::close(termMaster_);
  termMaster_ = -1;
}

void Session::readTerminal() {
  uint8_t buf[65536];
  const ssize_t n = ::read(termMaster_, buf, sizeof buf);
  // Taken before the bytes are fed to the screen, so the time of parsing them is not counted. The
  // callback runs after the feed and sees the updated screen.
  const int64_t t = nowNs();
  if (n > 0) {
    terminalBytes_ += static_cast<uint64_t>(n);
    lastTerminalReadNs_ = t;
    screen_->feed(std::string_view(reinterpret_cast<const char*>(buf), static_cast<size_t>(n)));
    if (onTerminal) onTerminal(t);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    ::close(termMaster_);  // the program has closed its terminal
    // Without this a hung-up terminal would end each later poll at once.
    termMaster_ = -1;
  }
}

void Session::readBus() {
  uint8_t buf[4096];
  const ssize_t n = ::read(busMaster_, buf, sizeof buf);
  const int64_t t = nowNs();
  if (n <= 0) return;  // EIO while nobody holds the device open: nothing to read
  const std::vector<uint8_t> back = radio_.take(buf, static_cast<size_t>(n), t);
  writeAll(busMaster_, back.data(), back.size());
}

// Reads at most once from each device and may return well before the deadline, so callers loop and
// check the clock or their condition again.
void Session::pump(int64_t deadlineNs) {
  pollfd fds[2];
  nfds_t count = 0;
  const int busIndex = busMaster_ >= 0 ? static_cast<int>(count) : -1;
  if (busMaster_ >= 0) fds[count++] = {busMaster_, POLLIN, 0};
  const int termIndex = termMaster_ >= 0 ? static_cast<int>(count) : -1;
  if (termMaster_ >= 0) fds[count++] = {termMaster_, POLLIN, 0};
  timespec ts = timeLeft(deadlineNs);
  const int ready = ::ppoll(fds, count, &ts, nullptr);
  if (ready <= 0) return;
  if (busIndex >= 0 && (fds[busIndex].revents & POLLIN)) readBus();
  // Hang-up and error count as readable here: the read then fails, and readTerminal() closes the
  // descriptor.
  if (termIndex >= 0 && (fds[termIndex].revents & (POLLIN | POLLHUP | POLLERR))) readTerminal();
  if (busIndex >= 0 && !(fds[busIndex].revents & POLLIN) && (fds[busIndex].revents & POLLHUP)) {
    // Nobody holds the device (the keeper is gone and the program has not opened it): poll
    // would report it at once again, so wait the rest of the time on the terminal alone.
    if (termMaster_ >= 0) {
      pollfd one{termMaster_, POLLIN, 0};
      ts = timeLeft(deadlineNs);
      if (::ppoll(&one, 1, &ts, nullptr) > 0) readTerminal();
    }
  }
}

void Session::pumpAll(const std::vector<Session*>& sessions, int64_t deadlineNs, bool writable) {
  std::vector<pollfd> fds;
  // Filled in step with fds: owners[i] says whose descriptor fds[i] is.
  std::vector<std::pair<Session*, bool>> owners;  // the session, and whether it is its bus
  for (Session* s : sessions) {
    if (s->busMaster_ >= 0) {
      fds.push_back({s->busMaster_, static_cast<short>(POLLIN | (writable ? POLLOUT : 0)), 0});
      owners.emplace_back(s, true);
    }
    if (s->termMaster_ >= 0) {
      fds.push_back({s->termMaster_, POLLIN, 0});
      owners.emplace_back(s, false);
    }
  }
  timespec ts = timeLeft(deadlineNs);
  if (::ppoll(fds.data(), fds.size(), &ts, nullptr) <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i) {
    Session* s = owners[i].first;
    if (owners[i].second) {
      // POLLOUT has no branch of its own. It only ends the wait, and the caller then goes on to
      // busOffer().
      if (fds[i].revents & POLLIN) s->readBus();
    } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
      s->readTerminal();
    }
  }
}

size_t Session::busOffer(const uint8_t* bytes, size_t n) {
  const ssize_t took = ::write(busMaster_, bytes, n);
  // An error counts like a full device: nothing taken.
  return took > 0 ? static_cast<size_t>(took) : 0;
}

// A file that cannot be opened gives an empty string.
std::string Session::readFile(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool Session::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  // Widened before multiplying: 10'000 ms are 10'000'000'000 ns, too many for a 32-bit int.
  const int64_t until = nowNs() + static_cast<int64_t>(timeoutMs) * 1'000'000;
  while (!done()) {
    // The condition is tested before the first pump, after each one, and a last time at the
    // timeout, so a change in the final read still counts.
    if (nowNs() >= until) return done();
    pump(until);
  }
  return true;
}

void Session::idle(int64_t ns) {
  const int64_t until = nowNs() + ns;
  while (nowNs() < until) pump(until);
}

bool Session::waitText(int row, int col, std::string_view text, int timeoutMs) {
  return waitUntil(
      [&] { return screen_ && screen_->text(row, col, static_cast<int>(text.size())) == text; },
      timeoutMs);
}

bool Session::waitTextAnywhere(std::string_view text, int timeoutMs) {
  const std::u32string wanted = e2e::codePoints(text);
  return waitUntil([&] { return screen_ && screen_->findAnywhereSince(0, wanted).has_value(); },
                   timeoutMs);
}

int64_t Session::type(std::string_view keys) {
  // Taken before the write, so a latency counted from here includes handing over the keys;
  // busWrite() takes its time afterwards, when the last byte has been handed over.
  const int64_t t = nowNs();
  if (termMaster_ >= 0) writeAll(termMaster_, keys.data(), keys.size());
  return t;
}

int64_t Session::busWrite(const std::vector<uint8_t>& bytes) {
  writeAll(busMaster_, bytes.data(), bytes.size());
  return nowNs();
}

}  // namespace bench
