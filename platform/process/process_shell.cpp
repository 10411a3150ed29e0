#include "platform/process/process_shell.hpp"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process/child_process.hpp"

namespace quillon {

namespace {

constexpr const char* kFallbackShell = "/bin/sh";

// While the interpreter runs, Ctrl+C, Ctrl+\ and Ctrl+Z at the terminal are its business, not
// ours.
class IgnoreInteractiveSignals {
 public:
  IgnoreInteractiveSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
    sigaction(SIGTSTP, &ignore, &oldTstp_);
  }
  ~IgnoreInteractiveSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
    sigaction(SIGTSTP, &oldTstp_, nullptr);
  }
  IgnoreInteractiveSignals(const IgnoreInteractiveSignals&) = delete;
  IgnoreInteractiveSignals& operator=(const IgnoreInteractiveSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
  struct sigaction oldTstp_ {};
};

// An interpreter with job control moves the terminal to a process group of its own and gives
// it back when it exits; one that was killed cannot, so we take it back ourselves.
class KeepTerminalForeground {
 public:
  KeepTerminalForeground()
      : wasForeground_(isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) {}
  ~KeepTerminalForeground() {
    if (!wasForeground_ || tcgetpgrp(STDIN_FILENO) == getpgrp()) return;
    // Taking it back from the background would stop us with SIGTTOU.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  KeepTerminalForeground(const KeepTerminalForeground&) = delete;
  KeepTerminalForeground& operator=(const KeepTerminalForeground&) = delete;

 private:
  bool wasForeground_;
};

}  // namespace

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> chooseShell(const char* shellEnv,
                                       const std::function<bool(const std::string&)>& executable) {
  // The operator's choice stands: a SHELL that is gone is reported, not swapped for another.
  const std::string chosen =
      shellEnv != nullptr && *shellEnv != '\0' ? std::string(shellEnv) : kFallbackShell;
  if (!executable(chosen)) return std::nullopt;
  return chosen;
}

void ProcessShell::run(Location loc) {
  const auto path = chooseShell(std::getenv("SHELL"), isExecutableFile);
  if (!path) throw Failure{err::kFileNotFound, loc};
  KeepTerminalForeground terminal;
  IgnoreInteractiveSignals quiet;
  pid_t pid = 0;
  const int e = spawnChild(*path, {*path}, ChildIo{}, pid);
  if (e == EAGAIN || e == ENOMEM) throw Failure{err::kPathAccess, loc};
  if (e != 0) throw Failure{err::kFileNotFound, loc};
  // How the interpreter ended is the operator's affair.
  waitChild(pid);
}

}  // namespace quillon
