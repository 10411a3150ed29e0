#include "platform/process/printer_command.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/process/child_process.hpp"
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
  CommandPrintJob(pid_t pid, int pipeFd, int width, int stallTimeoutMs, int termGraceMs,
                  std::string command, std::string& advice)
      : pid_(pid),
        pipe_(pipeFd),
        pidFd_(openPidFd(pid)),
        breaker_(width),
        stallTimeoutMs_(stallTimeoutMs),
        termGraceMs_(termGraceMs),
        command_(std::move(command)),
        advice_(advice) {}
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
      // A command that took nothing may have ended already (the shell found no such program
      // before the first line reached it): its status still says so.
      noteNotFound(stop());
      throw Failure{err::kDeviceTimeout, loc};
    }
  }

  void finish(Location loc) override {
    if (pid_ <= 0) throw Failure{err::kDeviceTimeout, loc};
    closeFd(pipe_);
    if (!endsWithin(stallTimeoutMs_)) {
      stop();
      throw Failure{err::kDeviceTimeout, loc};
    }
    const int status = waitChild(pid_);
    pid_ = 0;
    // Like a signal or any other failure, it means the printer did not take the job.
    noteNotFound(status);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw Failure{err::kDeviceTimeout, loc};
    }
  }

 private:
  static constexpr int kNotFoundStatus = 127;
  static constexpr int kCheckEveryMs = 10;

  // Exit status 127 is the shell's "command not found".
  void noteNotFound(int status) {
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNotFoundStatus) {
      advice_ = "printer command '" + command_ + "' not found; set QUILLON_PRINTER";
    }
  }

  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Writes all of out; false when the command has gone away or took nothing for too long.
  bool sendAll(const std::string& out) {
    return writeAllWithin(pipe_, out, stallTimeoutMs_, WriteLimit::kBetweenProgress).done();
  }

  // The command has ended; it stays a zombie, so its group id cannot be reused meanwhile.
  bool ended() {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // Waits at most ms for the command to end, without reaping it.
  bool endsWithin(int ms) {
    const int64_t deadline = monotonicMs() + ms;
    for (;;) {
      if (ended()) return true;
      const int64_t left = deadline - monotonicMs();
      if (left <= 0) return false;
      if (pidFd_ >= 0) {
        pollfd p{pidFd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
      } else {
        poll(nullptr, 0, static_cast<int>(std::min<int64_t>(left, kCheckEveryMs)));
      }
    }
  }

  // The command and everything it started: asked to end, given a moment, then made to. Nothing
  // here waits without bound, whatever the command does with SIGTERM. Returns its status.
  int stop() {
    closeFd(pipe_);
    killpg(pid_, SIGTERM);
    endsWithin(termGraceMs_);
    // What is left of the group (the command itself, when it ignored the request, and whatever
    // it left running) cannot ignore this.
    killpg(pid_, SIGKILL);
    const int status = waitChild(pid_);
    pid_ = 0;
    return status;
  }

  pid_t pid_;
  int pipe_;
  int pidFd_;
  LineWidthBreaker breaker_;
  int stallTimeoutMs_;
  int termGraceMs_;
  std::string command_;
  std::string& advice_;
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

CommandPrinter::CommandPrinter(int stallTimeoutMs, int termGraceMs)
    : stallTimeoutMs_(stallTimeoutMs), termGraceMs_(termGraceMs) {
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
  advice_.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw Failure{err::kDeviceTimeout, loc};
  pid_t pid = 0;
  const int e = spawnChild("/bin/sh", {"sh", "-c", command}, ChildIo{fds[0], true, true}, pid);
  ::close(fds[0]);
  if (e != 0) {
    ::close(fds[1]);
    throw Failure{err::kDeviceTimeout, loc};
  }
  // Non-blocking, so a printer that stops reading is noticed instead of hanging the program.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return std::make_unique<CommandPrintJob>(pid, fds[1], width_, stallTimeoutMs_, termGraceMs_,
                                           command, advice_);
}

}  // namespace quillon
