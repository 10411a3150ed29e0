// The reference: what a literal port of a DOS polling loop does on a POSIX terminal. It never
// blocks: it reads the keyboard and the serial port without waiting, round and round. A key
// sends a Frequency Set frame; a frequency report is written to the terminal at once, one
// write() of the frequency at its place on row 1 (24 bytes), as the program writes each new
// frequency to its terminal in one write().
// With --blocking it waits in poll() instead: the least any program pays for the same work.
// The other options give that floor one thing more at a time, so that what each costs can be
// measured beside it:
//   --timeout    a ppoll() timeout on every wait, to a deadline 10 s ahead read from the clock
//   --pipe       a third descriptor in every wait (a pipe nothing writes to)
//   --mask       signals held blocked outside the wait and let in by ppoll()'s signal mask
//   --work N     about N instructions after every wake-up that touch no memory
//   --pages N    one load from each of N pages after every wake-up
//   --chase N    N loads after every wake-up, each waiting for the one before, from lines the
//                last wake-ups did not touch: N cache misses
//   --touch KIB  a pass over that much memory after every wake-up, a line at a time
//   --file NAME  every frame shown also appended to NAME as a line of its own, one write()
//   --no-screen  the frequency decoded but not written to the terminal: what that write costs
//   quillon_naive [--blocking [OPTION...]] DEVICE

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The terminal shares its non-blocking mode with the keyboard: a full terminal is waited for,
// not taken for a failure.
bool writeWhole(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k > 0) {
      p += k;
      n -= static_cast<size_t>(k);
    } else if (k < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else if (!(k < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Options {
  bool blocking = false, timeout = false, pipe = false, mask = false, screen = true;
  size_t touchBytes = 0, pages = 0, work = 0, chase = 0;
  const char* file = nullptr;
  const char* device = nullptr;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--blocking") {
      o.blocking = true;
    } else if (a == "--timeout") {
      o.timeout = true;
    } else if (a == "--pipe") {
      o.pipe = true;
    } else if (a == "--mask") {
      o.mask = true;
    } else if (a == "--no-screen") {
      o.screen = false;
    } else if (a == "--touch" && i + 1 < argc) {
      o.touchBytes = static_cast<size_t>(std::atol(argv[++i])) * 1024;
    } else if (a == "--pages" && i + 1 < argc) {
      o.pages = static_cast<size_t>(std::atol(argv[++i]));
    } else if (a == "--work" && i + 1 < argc) {
      o.work = static_cast<size_t>(std::atol(argv[++i]));
    } else if (a == "--chase" && i + 1 < argc) {
      o.chase = static_cast<size_t>(std::atol(argv[++i]));
    } else if (a == "--file" && i + 1 < argc) {
      o.file = argv[++i];
    } else if (i == argc - 1) {
      o.device = argv[i];
    } else {
      return false;
    }
  }
  const bool extras = o.timeout || o.pipe || o.mask || !o.screen || o.touchBytes > 0 ||
                      o.pages > 0 || o.work > 0 || o.chase > 0 || o.file != nullptr;
  return o.device != nullptr && (o.blocking || !extras);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return 2;
  const int serial = ::open(o.device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (serial < 0) return 1;
  termios tio{};
  ::tcgetattr(serial, &tio);
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B1200);
  ::cfsetospeed(&tio, B1200);
  ::tcsetattr(serial, TCSANOW, &tio);
  termios keys{};
  ::tcgetattr(0, &keys);
  ::cfmakeraw(&keys);
  ::tcsetattr(0, TCSANOW, &keys);
  ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
  int quiet[2] = {-1, -1};
  const int record =
      o.file != nullptr ? ::open(o.file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
  if (o.file != nullptr && record < 0) return 1;
  if (o.pipe && ::pipe(quiet) != 0) return 1;
  // As the program holds its signals: the wait alone lets them in (here to their default
  // actions, so the runner's SIGTERM still ends the loop there).
  sigset_t waitMask;
  sigemptyset(&waitMask);
  if (o.mask) {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGRTMAX}) {
      sigaddset(&held, sig);
    }
    ::sigprocmask(SIG_BLOCK, &held, &waitMask);
  }
  std::vector<uint8_t> workingSet(o.touchBytes, 1);
  // Each page of its own (one line of each, a line further on in every page), none yet shared
  // with the zero page.
  std::vector<uint8_t> spread(o.pages * 4096 + 4096, 1);
  // A chain through 64 MiB in a random order, one link a cache line: each load waits for the
  // one before, and the prefetcher cannot guess the next, so every link is a miss unless the
  // caches kept it since the last wake-up.
  constexpr size_t kLine = 64 / sizeof(size_t), kLines = (64 << 20) / 64;
  std::vector<size_t> chain(o.chase > 0 ? kLines * kLine : 0);
  if (o.chase > 0) {
    std::vector<size_t> order(kLines);
    for (size_t i = 0; i < kLines; ++i) order[i] = i;
    uint64_t seed = 88172645463325252ull;
    for (size_t i = kLines - 1; i > 0; --i) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      std::swap(order[i], order[seed % (i + 1)]);
    }
    for (size_t i = 0; i < kLines; ++i) chain[order[i] * kLine] = order[(i + 1) % kLines] * kLine;
  }
  size_t link = 0;

  const uint8_t setFrequency[] = {0xFE, 0xFE, 0x1E, 0xE0, 0x05, 0x00, 0x00, 0x20, 0x14, 0x00, 0xFD};
  std::vector<uint8_t> frame;
  for (;;) {
    if (o.blocking) {
      pollfd fds[3] = {{0, POLLIN, 0}, {serial, POLLIN, 0}, {quiet[0], POLLIN, 0}};
      const nfds_t n = o.pipe ? 3 : 2;
      if (o.timeout) {
        // As the program does: the deadline's distance from now, to the nanosecond.
        const int64_t remaining = (nowNs() + 10'000'000'000) - nowNs();
        const timespec ts{static_cast<time_t>(remaining / 1'000'000'000),
                          static_cast<long>(remaining % 1'000'000'000)};
        ::ppoll(fds, n, &ts, o.mask ? &waitMask : nullptr);
      } else if (o.mask) {
        ::ppoll(fds, n, nullptr, &waitMask);
      } else {
        ::poll(fds, n, -1);
      }
      // One byte a cache line, so every line of the set is brought in.
      uint8_t sum = 0;
      for (size_t i = 0; i < workingSet.size(); i += 64) sum += workingSet[i];
      for (size_t p = 0; p < o.pages; ++p) sum += spread[p * 4096 + (p % 64) * 64];
      for (size_t k = 0; k < o.chase; ++k) link = chain[link];
      sum += static_cast<uint8_t>(link);
      // About four instructions a round: work in registers that touches no memory.
      uint64_t x = sum;
      for (size_t k = 0; k < o.work / 4; ++k) {
        x = x * 3 + k;
        __asm__ volatile("" : "+r"(x));
      }
      __asm__ volatile("" : : "r"(sum), "r"(x));
    }
    uint8_t buf[256];
    if (::read(0, buf, sizeof buf) > 0) {
      if (::write(serial, setFrequency, sizeof setFrequency) < 0) return 1;
    }
    const ssize_t n = ::read(serial, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != 0xFD) {
        frame.push_back(buf[i]);
        continue;
      }
      // FE FE E0 address 03 (or 00 address 00) and five BCD bytes, lowest pair first.
      if (frame.size() == 10 && (frame[4] == 0x03 || frame[4] == 0x00)) {
        int64_t hz = 0;
        for (size_t k = 10; k-- > 5;) hz = hz * 100 + (frame[k] >> 4) * 10 + (frame[k] & 15);
        char text[64];
        const int len = std::snprintf(text, sizeof text, "\x1b[1;43H%11.5f mHZ  ",
                                      static_cast<double>(hz) / 1e6);
        if (o.screen && !writeWhole(1, text, static_cast<size_t>(len))) return 1;
        // A line as long as the program's record of the frame, in one append.
        static constexpr char kLine[] = "<------ FD00000101410000001E0000FEFE\r\n";
        if (record >= 0 && ::write(record, kLine, sizeof kLine - 1) < 0) return 1;
      }
      frame.clear();
    }
  }
}
