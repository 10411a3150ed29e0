#include "platform/terminal/terminal_guard.hpp"

#include <errno.h>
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
  bool haveModes = false;
  termios modes{};
  char crashBytes[256] = {};
  volatile sig_atomic_t crashLength = 0;
  uint8_t lastWords[32] = {};
  volatile sig_atomic_t lastWordsLength = 0;
  volatile sig_atomic_t lastWordsFd = -1;

  // The deadline signal was ignored before the guard: sent from outside, it still does nothing.
  volatile sig_atomic_t deadlineSignalIgnored = 0;
  bool deadlinesCaught = false;
  // The mask before the guard (given back by restore) and the wait's, which lets in the signals
  // the guard holds.
  sigset_t maskBefore{}, waitMask{};
  bool masked = false;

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

void onTermination(int sig) {
  if (auto* s = gActive.load()) {
    if (!s->terminate) s->terminatedBy = sig;
    s->terminate = 1;
  }
}

// A signal that only raises one flag of the guard (resize, stop, continue).
template <volatile sig_atomic_t TerminalGuard::State::*flag>
void onFlag(int) {
  if (auto* s = gActive.load()) s->*flag = 1;
}

// The wait's deadline timer: its expiry has done all it is for by ending the wait. The same
// signal from anywhere else asks for the end, as every real-time signal does.
void onDeadline(int sig, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_TIMER) return;
  if (auto* s = gActive.load(); s != nullptr && !s->deadlineSignalIgnored) onTermination(sig);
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

bool install(TerminalGuard::State& s, int sig, struct sigaction& sa) {
  if (s.installedCount == kSignalCount) return false;
  sigemptyset(&sa.sa_mask);
  if (sigaction(sig, &sa, &s.previous[s.installedCount]) != 0) return false;
  s.installed[s.installedCount++] = sig;
  return true;
}

void install(TerminalGuard::State& s, int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  install(s, sig, sa);
}

bool ignored(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
         current.sa_handler == SIG_IGN;
}

// A signal ignored when the program starts (nohup, a parent's choice, the program's own
// SIGPIPE) stays ignored: it cannot end the process.
void installUnlessIgnored(TerminalGuard::State& s, int sig) {
  if (ignored(sig)) return;
  install(s, sig, onTermination, SA_RESTART);
}

// Every signal the guard has a handler for but the crash signals, which must come at once.
void holdSignals(TerminalGuard::State& s) {
  sigset_t held;
  sigemptyset(&held);
  for (size_t i = 0; i < s.installedCount; ++i) sigaddset(&held, s.installed[i]);
  for (int sig : kCrashSignals) sigdelset(&held, sig);
  s.masked = sigprocmask(SIG_BLOCK, &held, &s.maskBefore) == 0;
  if (!s.masked) sigprocmask(SIG_BLOCK, nullptr, &s.maskBefore);
  s.waitMask = s.maskBefore;
  sigdelset(&s.waitMask, TerminalGuard::deadlineSignal());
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
  // With the guard's handlers still in place, so a signal held until now only sets its flag, as
  // it would have done at any moment before.
  if (masked) sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  masked = false;
  for (size_t i = installedCount; i-- > 0;) sigaction(installed[i], &previous[i], nullptr);
  installedCount = 0;
  std::set_terminate(previousTerminate);
}

TerminalGuard::TerminalGuard(int inFd, int outFd) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.in = inFd;
  s.out = outFd;
  s.haveModes = tcgetattr(inFd, &s.modes) == 0;
  setCrashRestoreBytes(kDefaultCrashBytes);

  State* expected = nullptr;
  if (!gActive.compare_exchange_strong(expected, &s)) {
    throw std::logic_error("a second TerminalGuard");
  }
  for (int sig : kTerminationSignals) installUnlessIgnored(s, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    if (sig != deadlineSignal()) installUnlessIgnored(s, sig);
  }
  // Always caught, or the wait's deadlines would never end it.
  s.deadlineSignalIgnored = ignored(deadlineSignal());
  struct sigaction deadline {};
  deadline.sa_sigaction = onDeadline;
  deadline.sa_flags = SA_SIGINFO | SA_RESTART;
  s.deadlinesCaught = install(s, deadlineSignal(), deadline);
  install(s, SIGWINCH, onFlag<&State::resize>, SA_RESTART);
  // A stop ignored from the start (a program run without job control) stays ignored.
  struct sigaction tstp {};
  if (sigaction(SIGTSTP, nullptr, &tstp) != 0 || tstp.sa_handler != SIG_IGN) {
    install(s, SIGTSTP, onFlag<&State::stop>, SA_RESTART);
  }
  install(s, SIGCONT, onFlag<&State::continued>, SA_RESTART);
  for (int sig : kCrashSignals) install(s, sig, onCrash, SA_RESETHAND);
  holdSignals(s);
  s.previousTerminate = std::set_terminate(onTerminate);
  static std::once_flag atExit;  // one registration serves every guard of the process
  std::call_once(atExit, [] { std::atexit(restoreAtExit); });
}

TerminalGuard::~TerminalGuard() {
  state_->restore();
  gActive.store(nullptr);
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

const sigset_t& TerminalGuard::waitMask() const {
  return state_->waitMask;
}

int TerminalGuard::deadlineSignal() {
  // Not the last one: valgrind keeps that for itself.
  return SIGRTMIN;
}

bool TerminalGuard::catchesDeadlines() const {
  return state_->deadlinesCaught && state_->masked;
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
    // The continue comes in as soon as the process runs again, so it is not served a second
    // time at the next wait.
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigaddset(&tstp, SIGCONT);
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
