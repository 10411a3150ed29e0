#include "platform/printer_command.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/child_process.hpp"
#include "platform/write_all.hpp"

namespace quillon {

namespace {

constexpr char kFormFeed = 0x0C;
constexpr char kCondensed = 0x0F;

// A descriptor that becomes readable when the child ends, so the wait for it can be bounded;
// -1 where the kernel has none.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

class CommandPrintJob : public PrintJob {
 public:
  CommandPrintJob(pid_t pid, int pipeFd, int width, int stallTimeoutMs)
      : pid_(pid),
        pipe_(pipeFd),
        pidFd_(openPidFd(pid)),
        breaker_(width),
        stallTimeoutMs_(stallTimeoutMs) {}
  ~CommandPrintJob() override {
    // An abandoned job is cancelled; the child is reaped in any case.
    if (pid_ > 0) stop();
    closeFd(pidFd_);
  }
  CommandPrintJob(const CommandPrintJob&) = delete;
  CommandPrintJob& operator=(const CommandPrintJob&) = delete;

  void write(std::string_view bytes, Location loc) override {
    if (pid_ <= 0) throw Failure{err::kDeviceTimeout, loc};
    std::string out;
    breaker_.add(bytes, out);
    if (!sendAll(out)) {
      stop();
      throw Failure{err::kDeviceTimeout, loc};
    }
  }

  void finish(Location loc) override {
    if (pid_ <= 0) throw Failure{err::kDeviceTimeout, loc};
    closeFd(pipe_);
    if (!endsInTime()) {
      stop();
      throw Failure{err::kDeviceTimeout, loc};
    }
    const int status = waitChild(pid_);
    pid_ = 0;
    // Exit status 127 is the shell's "command not found"; like a signal or any other failure
    // it means the printer did not take the job.
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw Failure{err::kDeviceTimeout, loc};
    }
  }

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Writes all of out; false when the command has gone away or took nothing for too long.
  bool sendAll(const std::string& out) {
    return writeAllWithin(pipe_, out, stallTimeoutMs_, WriteLimit::kBetweenProgress).done();
  }

  bool endsInTime() {
    if (pidFd_ < 0) return true;  // no way to bound it: waitChild blocks
    const int64_t deadline = monotonicMs() + stallTimeoutMs_;
    for (;;) {
      const int64_t left = deadline - monotonicMs();
      pollfd p{pidFd_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
      if (r > 0) return true;
      if (r == 0) return false;
      if (errno != EINTR) return true;
    }
  }

  void stop() {
    closeFd(pipe_);
    kill(pid_, SIGTERM);
    waitChild(pid_);
    pid_ = 0;
  }

  pid_t pid_;
  int pipe_;
  int pidFd_;
  LineWidthBreaker breaker_;
  int stallTimeoutMs_;
};

}  // namespace

void LineWidthBreaker::add(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() + bytes.size() / 64);
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      column_ = 0;
    } else if (c != kFormFeed && c != kCondensed) {
      if (width_ > 0 && column_ >= width_) {
        out += "\r\n";
        column_ = 0;
      }
      ++column_;
    }
    out += c;
  }
}

CommandPrinter::CommandPrinter(int stallTimeoutMs) : stallTimeoutMs_(stallTimeoutMs) {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}

std::string CommandPrinter::commandFrom(const char* env) {
  return env != nullptr && *env != '\0' ? std::string(env) : std::string("lp");
}

std::unique_ptr<PrintJob> CommandPrinter::start(Location loc) {
  const std::string command = commandFrom(std::getenv("QUILLON_PRINTER"));
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw Failure{err::kDeviceTimeout, loc};
  pid_t pid = 0;
  const int e = spawnChild("/bin/sh", {"sh", "-c", command}, ChildIo{fds[0], true}, pid);
  ::close(fds[0]);
  if (e != 0) {
    ::close(fds[1]);
    throw Failure{err::kDeviceTimeout, loc};
  }
  // Non-blocking, so a printer that stops reading is noticed instead of hanging the program.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return std::make_unique<CommandPrintJob>(pid, fds[1], width_, stallTimeoutMs_);
}

}  // namespace quillon
