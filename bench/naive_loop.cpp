// The reference: what a literal port of a DOS polling loop does on a POSIX terminal. It never
// blocks: it reads the keyboard and the serial port without waiting, round and round. A key
// sends a Frequency Set frame; a frequency report is written to the terminal at once.
// With --blocking it waits in poll() instead: the least any program pays for the same work.
//   quillon_naive [--blocking] DEVICE

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
  const bool blocking = argc == 3 && std::strcmp(argv[1], "--blocking") == 0;
  if (argc != 2 && !blocking) return 2;
  const int serial = ::open(argv[argc - 1], O_RDWR | O_NOCTTY | O_NONBLOCK);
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

  const uint8_t setFrequency[] = {0xFE, 0xFE, 0x1E, 0xE0, 0x05, 0x00, 0x00, 0x20, 0x14, 0x00, 0xFD};
  std::vector<uint8_t> frame;
  for (;;) {
    if (blocking) {
      pollfd fds[2] = {{0, POLLIN, 0}, {serial, POLLIN, 0}};
      ::poll(fds, 2, -1);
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
        if (!writeWhole(1, text, static_cast<size_t>(len))) return 1;
      }
      frame.clear();
    }
  }
}
