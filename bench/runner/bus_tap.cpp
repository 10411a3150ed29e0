/*
 * Relays bytes between a pseudo-terminal and the radio's device on one background thread, cutting
 * what passes into timed frames, and starts the simulated radio as a child process. The
 * constructor opens every descriptor before the thread starts; run() then reads one side, records
 * the bytes through note() and writes them to the other. The frame lists are shared with the
 * caller, so the mutex guards them and the accessors return copies.
 */
#include "runner/bus_tap.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "runner/session.hpp"

namespace bench {

namespace {

constexpr uint8_t kPreamble = 0xFE;
constexpr uint8_t kEnd = 0xFD;

void raw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
  }
}

// Repeats after short writes and retries on EINTR or EAGAIN; on another error the remaining bytes
// are dropped without a report.
void writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

}  // namespace

BusTap::BusTap(const std::string& radioDevice) {
  if (::openpty(&master_, &keeper_, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty");
  raw(keeper_);
  slavePath_ = ::ttyname(keeper_);
  radio_ = ::open(radioDevice.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (radio_ < 0) throw std::runtime_error("cannot open " + radioDevice);
  raw(radio_);
  if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { run(); });
}

BusTap::~BusTap() {
  const uint8_t b = 0;
  // The byte makes the stop pipe readable, which wakes the endless poll. Joining before the closes
  // keeps the thread from using a closed descriptor.
  writeAll(stop_[1], &b, 1);
  thread_.join();
  for (int fd : {master_, keeper_, radio_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::vector<TappedFrame> BusTap::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return toRadio_.frames;
}

std::vector<TappedFrame> BusTap::fromRadio() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fromRadio_.frames;
}

// A frame may span reads: FE FE 1E at t=100 and 05 FD at t=200 give one frame with startNs 100 and
// endNs 200. Bytes before a preamble are skipped, and an unfinished frame waits in current.
void BusTap::note(Direction& d, const uint8_t* bytes, ssize_t n, int64_t t) {
  for (ssize_t i = 0; i < n; ++i) {
    if (d.current.bytes.empty()) {
      if (bytes[i] != kPreamble) continue;
      d.current.startNs = t;
    }
    d.current.bytes.push_back(bytes[i]);
    if (bytes[i] == kEnd) {
      d.current.endNs = t;
      d.frames.push_back(std::move(d.current));
      d.current = TappedFrame{0, {}};
    }
  }
}

void BusTap::run() {
  uint8_t buf[512];
  for (;;) {
    pollfd fds[3] = {{master_, POLLIN, 0}, {radio_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents) return;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      const int64_t t = nowNs();
      if (n > 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          note(toRadio_, buf, n, t);
        }
        // Written after the lock is released, so a slow write does not hold up callers of
        // frames().
        writeAll(radio_, buf, static_cast<size_t>(n));
      }
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t n = ::read(radio_, buf, sizeof buf);
      const int64_t t = nowNs();
      if (n > 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          note(fromRadio_, buf, n, t);
        }
        writeAll(master_, buf, static_cast<size_t>(n));
      }
    }
    // A hang-up ends the thread only once no input is left to read.
    if ((fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN)) return;
  }
}

SimRadioProcess::SimRadioProcess(const std::string& path, const std::vector<std::string>& args) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> a = {path};
  a.insert(a.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only after the vector is complete, since growing it could move the strings.
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
  std::string line;
  char c;
  while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
  // "PTY /dev/pts/7" yields "/dev/pts/7"; if exec fails, the pipe closes, the line stays empty and
  // this throws.
  if (line.rfind("PTY ", 0) != 0) throw std::runtime_error("simradio did not start: " + line);
  device_ = line.substr(4);
}

void SimRadioProcess::command(const std::string& line) {
  const std::string text = line + "\n";
  writeAll(in_, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

SimRadioProcess::~SimRadioProcess() {
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
}

}  // namespace bench
