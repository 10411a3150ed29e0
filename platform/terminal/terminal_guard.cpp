#include "platform/terminal/terminal_guard.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quillon {

namespace {

// Every signal whose default action would end the process without putting the terminal back.
// The real-time signals, which end it too, are added where they are installed.
constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                       SIGXFSZ, SIGPIPE, SIGIO,     SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// Room for the lists above, SIGWINCH and the real-time signals.
constexpr size_t kSignalCount = 96;
// Attributes off, cursor shown, back to the normal screen.
constexpr std::string_view kDefaultCrashBytes = "\x1b[0m\x1b[?25h\x1b[?1049l";

}  // namespace

struct TerminalGuard::State {
  // Written by the signal handlers.
  volatile sig_atomic_t terminate = 0;
  // The termination signal that arrived first.
  volatile sig_atomic_t terminatedBy = 0;
  volatile sig_atomic_t resize = 0;
  volatile sig_atomic_t stop = 0;
  volatile sig_atomic_t continued = 0;
  std::function<void()> release, retake;
  std::function<void()> beforeStop;
  // Set once the terminal is back, so the crash path does not write over a restored screen.
  volatile sig_atomic_t terminalBack = 0;

  int in = -1, out = -1;
  int pipeRead = -1, pipeWrite = -1;
  bool haveModes = false;
  termios modes{};
  char crashBytes[256] = {};
  volatile sig_atomic_t crashLength = 0;
  uint8_t lastWords[32] = {};
  volatile sig_atomic_t lastWordsLength = 0;
  volatile sig_atomic_t lastWordsFd = -1;

  std::vector<std::function<void()>> undo;
  struct sigaction previous[kSignalCount] = {};
  int installed[kSignalCount] = {};
  size_t installedCount = 0;
  std::terminate_handler previousTerminate = nullptr;
  bool done = false;

  void restore();
  void crashRestore();
};

namespace {

// The one guard the signal handlers serve. A handler gets no argument to find its object by, so
// this pointer is the only way in; it is atomic so a handler never sees it half-written.
std::atomic<TerminalGuard::State*> gActive{nullptr};

void wake(TerminalGuard::State& s) {
  const char byte = 1;
  // A full pipe already wakes the poll; nothing to do about a failed write here.
  [[maybe_unused]] ssize_t n = write(s.pipeWrite, &byte, 1);
}

void onTermination(int sig) {
  const int savedErrno = errno;
  if (auto* s = gActive.load()) {
    if (!s->terminate) s->terminatedBy = sig;
    s->terminate = 1;
    wake(*s);
  }
  errno = savedErrno;
}

// A signal that only raises one flag of the guard and wakes its wait (resize, stop, continue).
template <volatile sig_atomic_t TerminalGuard::State::*flag>
void onFlag(int) {
  const int savedErrno = errno;
  if (auto* s = gActive.load()) {
    s->*flag = 1;
    wake(*s);
  }
  errno = savedErrno;
}

void onCrash(int sig) {
  if (auto* s = gActive.load()) s->crashRestore();
  // The handler was reset to the default on entry; the re-raised signal ends the process as
  // the crash itself would have (with a core dump where enabled).
  raise(sig);
}

void onTerminate() {
  if (auto* s = gActive.load()) s->restore();
  std::abort();
}

void restoreAtExit() {
  if (auto* s = gActive.load()) s->restore();
}

void install(TerminalGuard::State& s, int sig, void (*handler)(int), int flags) {
  if (s.installedCount == kSignalCount) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  if (sigaction(sig, &sa, &s.previous[s.installedCount]) == 0) {
    s.installed[s.installedCount++] = sig;
  }
}

// A signal ignored when the program starts (nohup, a parent's choice, the program's own
// SIGPIPE) stays ignored: it cannot end the process.
void installUnlessIgnored(TerminalGuard::State& s, int sig) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
      current.sa_handler == SIG_IGN) {
    return;
  }
  install(s, sig, onTermination, SA_RESTART);
}

}  // namespace

void TerminalGuard::State::crashRestore() {
  // Only async-signal-safe calls from here on. The radio comes first: a keyed transmitter
  // matters more than the screen, and one try is all a dying process has.
  const sig_atomic_t wordsFd = lastWordsFd, wordsLength = lastWordsLength;
  if (wordsFd >= 0 && wordsLength > 0) {
    [[maybe_unused]] ssize_t n = write(wordsFd, lastWords, static_cast<size_t>(wordsLength));
  }
  if (terminalBack) return;
  terminalBack = 1;
  const sig_atomic_t length = crashLength;
  size_t written = 0;
  while (written < static_cast<size_t>(length)) {
    const ssize_t n = write(out, crashBytes + written, static_cast<size_t>(length) - written);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) written += static_cast<size_t>(n);
  }
  if (haveModes) tcsetattr(in, TCSANOW, &modes);
}

void TerminalGuard::State::restore() {
  if (done) return;
  done = true;
  while (!undo.empty()) {
    auto action = std::move(undo.back());
    undo.pop_back();
    try {
      action();
    } catch (...) {
      // The rest of the terminal must still come back.
    }
  }
  if (haveModes) tcsetattr(in, TCSANOW, &modes);
  terminalBack = 1;
  release = nullptr;
  retake = nullptr;
  for (size_t i = installedCount; i-- > 0;) sigaction(installed[i], &previous[i], nullptr);
  installedCount = 0;
  std::set_terminate(previousTerminate);
}

TerminalGuard::TerminalGuard(int inFd, int outFd) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.in = inFd;
  s.out = outFd;
  s.haveModes = tcgetattr(inFd, &s.modes) == 0;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no self-pipe");
  s.pipeRead = fds[0];
  s.pipeWrite = fds[1];
  setCrashRestoreBytes(kDefaultCrashBytes);

  State* expected = nullptr;
  if (!gActive.compare_exchange_strong(expected, &s)) {
    close(s.pipeRead);
    close(s.pipeWrite);
    throw std::logic_error("a second TerminalGuard");
  }
  for (int sig : kTerminationSignals) installUnlessIgnored(s, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installUnlessIgnored(s, sig);
  install(s, SIGWINCH, onFlag<&State::resize>, SA_RESTART);
  // A stop ignored from the start (a program run without job control) stays ignored.
  struct sigaction tstp {};
  if (sigaction(SIGTSTP, nullptr, &tstp) != 0 || tstp.sa_handler != SIG_IGN) {
    install(s, SIGTSTP, onFlag<&State::stop>, SA_RESTART);
  }
  install(s, SIGCONT, onFlag<&State::continued>, SA_RESTART);
  for (int sig : kCrashSignals) install(s, sig, onCrash, SA_RESETHAND);
  s.previousTerminate = std::set_terminate(onTerminate);
  static std::once_flag atExit;  // one registration serves every guard of the process
  std::call_once(atExit, [] { std::atexit(restoreAtExit); });
}

TerminalGuard::~TerminalGuard() {
  state_->restore();
  gActive.store(nullptr);
  close(state_->pipeRead);
  close(state_->pipeWrite);
}

void TerminalGuard::push(std::function<void()> undo) {
  state_->undo.push_back(std::move(undo));
}

void TerminalGuard::restore() {
  state_->restore();
}

bool TerminalGuard::restored() const {
  return state_->done;
}

void TerminalGuard::setCrashRestoreBytes(std::string_view bytes) {
  State& s = *state_;
  const size_t n = std::min(bytes.size(), sizeof s.crashBytes - 1);
  s.crashLength = 0;
  std::memcpy(s.crashBytes, bytes.data(), n);
  s.crashLength = static_cast<sig_atomic_t>(n);
}

void TerminalGuard::setCrashLastWords(int fd, std::span<const uint8_t> bytes) {
  State& s = *state_;
  // Off while it changes, so a crash meanwhile writes nothing rather than half of it.
  s.lastWordsFd = -1;
  const size_t n = std::min(bytes.size(), sizeof s.lastWords - 1);
  // An empty span may have no data at all, which memcpy must not be given.
  if (n > 0) std::memcpy(s.lastWords, bytes.data(), n);
  s.lastWordsLength = static_cast<sig_atomic_t>(n);
  s.lastWordsFd = n > 0 ? fd : -1;
}

int TerminalGuard::wakeFd() const {
  return state_->pipeRead;
}

void TerminalGuard::drainWake() {
  char buf[64];
  while (read(state_->pipeRead, buf, sizeof buf) > 0) {
  }
}

bool TerminalGuard::terminationRequested() const {
  return state_->terminate != 0;
}

int TerminalGuard::terminationSignal() const {
  return state_->terminatedBy;
}

bool TerminalGuard::takeResize() {
  if (!state_->resize) return false;
  state_->resize = 0;
  return true;
}

void TerminalGuard::setStopActions(std::function<void()> release, std::function<void()> retake) {
  state_->release = std::move(release);
  state_->retake = std::move(retake);
}

void TerminalGuard::setBeforeStop(std::function<void()> action) {
  state_->beforeStop = std::move(action);
}

void TerminalGuard::serveStopAndContinue() {
  State& s = *state_;
  if (s.done) return;
  if (s.stop) {
    s.stop = 0;
    if (s.beforeStop) s.beforeStop();
    if (s.release) s.release();
    // The default action, now that the terminal is back: the process stops here until it is
    // continued. A process group that no job-control shell could continue is not stopped (the
    // kernel discards the signal), and the program simply goes on.
    struct sigaction deflt {
    }, ours{};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    sigaction(SIGTSTP, &deflt, &ours);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &before);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    s.continued = 1;
  }
  if (s.continued) {
    s.continued = 0;
    if (s.retake) s.retake();
  }
}

int TerminalGuard::inFd() const {
  return state_->in;
}
int TerminalGuard::outFd() const {
  return state_->out;
}

}  // namespace quillon
