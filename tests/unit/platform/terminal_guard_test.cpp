#include "platform/terminal/terminal_guard.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "unit/platform/pty_pair.hpp"

namespace quillon {
namespace {

// The guard's signals come in only where the wait lets them: this is the wait's way in, without
// the waiting.
void letSignalsIn(const TerminalGuard& guard) {
  const timespec none{0, 0};
  ppoll(nullptr, 0, &none, &guard.waitMask());
}

bool blockedNow(int sig) {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, sig) == 1;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

void makeRaw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

TEST(TerminalGuard, SignalsAreHeldUntilTheWaitLetsThemInThenOnlyRecord) {
  EXPECT_FALSE(blockedNow(SIGHUP));
  {
    TerminalGuard guard(-1, -1);
    raise(SIGHUP);
    EXPECT_FALSE(guard.terminationRequested());
    letSignalsIn(guard);
    EXPECT_TRUE(guard.terminationRequested());
    // A crash cannot wait: its handler must run where it happens.
    for (int sig : {SIGHUP, SIGTERM, SIGWINCH, SIGTSTP, SIGCONT, SIGRTMIN}) {
      EXPECT_TRUE(blockedNow(sig)) << sig;
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) EXPECT_FALSE(blockedNow(sig)) << sig;
  }
  EXPECT_FALSE(blockedNow(SIGHUP));  // the mask is given back with the handlers
}

// A timer of the wait delivers the deadline signal: its expiry only ends the wait, while the
// same signal sent from outside asks for the end like every other real-time signal.
TEST(TerminalGuard, ADeadlineTimersExpiryIsNoTermination) {
  TerminalGuard guard(-1, -1);
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = TerminalGuard::deadlineSignal();
  timer_t timer{};
  ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &ev, &timer), 0);
  const itimerspec past{{0, 0}, {0, 1}};  // long gone: expires as it is set
  ASSERT_EQ(timer_settime(timer, TIMER_ABSTIME, &past, nullptr), 0);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_TRUE(sigismember(&pending, TerminalGuard::deadlineSignal()));
  letSignalsIn(guard);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, TerminalGuard::deadlineSignal()));
  EXPECT_FALSE(guard.terminationRequested());
  timer_delete(timer);
  raise(TerminalGuard::deadlineSignal());
  letSignalsIn(guard);
  EXPECT_TRUE(guard.terminationRequested());
}

TEST(TerminalGuard, EachTerminationSignalIsCaught) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(sigabbrev_np(sig) ? sigabbrev_np(sig) : "RT");
    TerminalGuard guard(-1, -1);
    raise(sig);  // with no handler this would end the test program
    letSignalsIn(guard);
    EXPECT_TRUE(guard.terminationRequested());
    EXPECT_EQ(guard.terminationSignal(), sig);
  }
}

TEST(TerminalGuard, TheFirstTerminationSignalIsTheOneRemembered) {
  TerminalGuard guard(-1, -1);
  EXPECT_EQ(guard.terminationSignal(), 0);
  raise(SIGQUIT);
  letSignalsIn(guard);
  raise(SIGTERM);
  letSignalsIn(guard);
  EXPECT_EQ(guard.terminationSignal(), SIGQUIT);
}

// As nohup leaves SIGHUP: a signal ignored before the guard cannot end the process, and stays
// ignored.
TEST(TerminalGuard, ASignalIgnoredBeforeStaysIgnored) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGUSR2, &ignore, &old);
  {
    TerminalGuard guard(-1, -1);
    raise(SIGUSR2);
    letSignalsIn(guard);
    EXPECT_FALSE(guard.terminationRequested());
  }
  struct sigaction now {};
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGUSR2, &old, nullptr);
}

TEST(TerminalGuard, ResizeIsTakenOnce) {
  TerminalGuard guard(-1, -1);
  EXPECT_FALSE(guard.takeResize());
  raise(SIGWINCH);
  letSignalsIn(guard);
  EXPECT_FALSE(guard.terminationRequested());
  EXPECT_TRUE(guard.takeResize());
  EXPECT_FALSE(guard.takeResize());
}

TEST(TerminalGuard, UndoRunsInReverseOnceEvenIfOneThrows) {
  std::vector<int> ran;
  {
    TerminalGuard guard(-1, -1);
    guard.push([&] { ran.push_back(1); });
    guard.push([&] { throw std::runtime_error("undo failed"); });
    guard.push([&] { ran.push_back(3); });
    guard.restore();
    EXPECT_TRUE(guard.restored());
    guard.restore();
  }
  EXPECT_EQ(ran, (std::vector<int>{3, 1}));
}

TEST(TerminalGuard, OnlyOneAtATime) {
  TerminalGuard guard(-1, -1);
  EXPECT_THROW(TerminalGuard(-1, -1), std::logic_error);
  raise(SIGWINCH);
  letSignalsIn(guard);
  EXPECT_TRUE(guard.takeResize());  // the failed second guard did not take the handlers away
}

volatile sig_atomic_t gOldHandlerRan = 0;

TEST(TerminalGuard, PreviousHandlersComeBack) {
  struct sigaction mine {
  }, before{};
  mine.sa_handler = [](int) { gOldHandlerRan = 1; };
  sigemptyset(&mine.sa_mask);
  sigaction(SIGTERM, &mine, &before);
  {
    TerminalGuard guard(-1, -1);
    raise(SIGTERM);
    letSignalsIn(guard);
    EXPECT_EQ(gOldHandlerRan, 0);
    // Held when the guard goes: its own handler takes it, as it would have at any moment before.
    raise(SIGTERM);
  }
  EXPECT_EQ(gOldHandlerRan, 0);
  raise(SIGTERM);
  EXPECT_EQ(gOldHandlerRan, 1);
  sigaction(SIGTERM, &before, nullptr);
}

TEST(TerminalGuard, RestorePutsBackTheSavedModes) {
  test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  termios before{}, after{};
  tcgetattr(pty.slave(), &before);
  TerminalGuard guard(pty.slave(), pty.slave());
  makeRaw(pty.slave());
  guard.restore();
  tcgetattr(pty.slave(), &after);
  EXPECT_TRUE(sameModes(before, after));
}

// How a child using the guard ended, what it wrote and the modes its terminal was left in.
struct ChildEnd {
  int signal = 0;
  std::string output;
  bool modesRestored = false;
};

template <typename Crash>
ChildEnd crashInChild(Crash crash) {
  test::PtyPair pty;
  ChildEnd end;
  if (!pty.ok()) return end;
  termios before{}, after{};
  tcgetattr(pty.slave(), &before);
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    TerminalGuard guard(pty.slave(), pty.slave());
    makeRaw(pty.slave());
    guard.setCrashRestoreBytes("<back>");
    guard.push([&] { [[maybe_unused]] auto n = write(pty.slave(), "<undo>", 6); });
    crash();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  end.output = pty.drain();
  tcgetattr(pty.slave(), &after);
  end.modesRestored = sameModes(before, after);
  return end;
}

TEST(TerminalGuard, CrashSignalRestoresTheTerminalAndDiesOfIt) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(sig);
    const ChildEnd end = crashInChild([sig] { raise(sig); });
    EXPECT_EQ(end.signal, sig);
    EXPECT_EQ(end.output, "<back>");  // the undo stack is not signal-safe and is left alone
    EXPECT_TRUE(end.modesRestored);
  }
}

// The serial port's unkey frame goes out on a crash, before the terminal's bytes; a guard told
// to forget it writes nothing there.
TEST(TerminalGuard, CrashWritesItsLastWordsToTheRadioFirst) {
  const std::vector<uint8_t> unkey = {0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x00, 0xFD};
  for (bool forgotten : {false, true}) {
    SCOPED_TRACE(forgotten);
    int radio[2];
    ASSERT_EQ(pipe(radio), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      TerminalGuard guard(radio[1], radio[1]);
      guard.setCrashRestoreBytes("<back>");
      guard.setCrashLastWords(radio[1], unkey);
      if (forgotten) guard.setCrashLastWords(-1, {});
      raise(SIGSEGV);
      _exit(0);
    }
    close(radio[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    std::string heard;
    char buf[64];
    for (ssize_t n; (n = read(radio[0], buf, sizeof buf)) > 0;) heard.append(buf, size_t(n));
    close(radio[0]);
    const std::string expected =
        forgotten ? "<back>" : std::string(unkey.begin(), unkey.end()) + "<back>";
    EXPECT_EQ(heard, expected);
  }
}

TEST(TerminalGuard, RealFaultIsACrashToo) {
  const ChildEnd end = crashInChild([] {
    // A page the process may not touch rather than a null pointer: the fault is the hardware's,
    // so the undefined-behaviour checker of a sanitized build does not stop it first.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) _exit(99);
    *static_cast<volatile int*>(page) = 1;
  });
  EXPECT_EQ(end.signal, SIGSEGV);
  EXPECT_EQ(end.output, "<back>");
  EXPECT_TRUE(end.modesRestored);
}

TEST(TerminalGuard, UncaughtExceptionRunsTheUndoStack) {
  const ChildEnd end = crashInChild([] { std::terminate(); });
  EXPECT_EQ(end.signal, SIGABRT);
  EXPECT_EQ(end.output, "<undo>");  // the full restore ran; the crash path saw it done
  EXPECT_TRUE(end.modesRestored);
}

TEST(TerminalGuard, ExitRunsTheUndoStack) {
  const ChildEnd end = crashInChild([] { std::exit(3); });
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.output, "<undo>");
  EXPECT_TRUE(end.modesRestored);
}

}  // namespace
}  // namespace quillon
