#pragma once
// Keeps the terminal recoverable. Created before anything touches the terminal: it saves the
// terminal modes, then every change made afterwards registers its undo here, and restore() undoes
// them in reverse order whatever way the program ends (return, exception, std::terminate, a
// termination signal served by the main loop, or a crash signal).
//
// Signals only record: every signal whose default action ends the process (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, the real-time signals and the rest)
// raises the termination flag, SIGWINCH the resize flag, SIGTSTP and SIGCONT the stop and
// continue flags. They are held blocked from the guard's making to its restore and let in only
// by the wait, through waitMask(): one that comes while the program works waits for the next
// wait, which it ends at once, so none is lost between the program's last look at the flags and
// the wait. A signal ignored when the guard is made stays ignored. A crash signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) is never blocked: it puts the terminal back
// with write() and tcsetattr() alone (after its last words to the radio, when set) and dies with
// the signal's default action.
//
// One guard at a time: the signal handlers find it through a single pointer.

#include <signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace quillon {

class TerminalGuard {
 public:
  // inFd is the terminal whose modes are saved and restored, outFd where the crash path writes
  // its escape bytes. Neither needs to be a terminal (the modes are then left alone).
  explicit TerminalGuard(int inFd = 0, int outFd = 1);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Registers the undo of a change just made; run by restore(), last registered first.
  void push(std::function<void()> undo);
  // Undoes every registered change, then puts back the saved terminal modes and the previous
  // signal handlers. Safe to call more than once; later calls do nothing.
  void restore();
  bool restored() const;

  // What the crash path writes before resetting the modes: leave the alternate screen, show the
  // cursor, reset the attributes. The display replaces the default with its terminal's own
  // strings. At most 255 bytes are kept.
  void setCrashRestoreBytes(std::string_view bytes);
  // What the crash path writes to another descriptor before the terminal's bytes: the serial
  // port's unkey frame, so a crash leaves no transmitter keyed. At most 31 bytes; an fd below 0
  // (or no bytes) writes nothing.
  void setCrashLastWords(int fd, std::span<const uint8_t> bytes);

  // The signal mask for the wait (ppoll's): the mask the process had before the guard, so the
  // signals the guard holds come in there and end the wait. Also lets in deadlineSignal().
  const sigset_t& waitMask() const;
  // The signal a deadline timer of the wait delivers: held and let in as the others, and a
  // timer's expiry only ends the wait. Sent by anything else, it is a termination signal.
  static int deadlineSignal();
  // The deadline signal is caught and held, so a timer's expiry ends the wait; where it cannot be
  // (the handler refused), the wait must carry its own timeout.
  bool catchesDeadlines() const;
  bool terminationRequested() const;
  // The signal that requested termination first; 0 when none did.
  int terminationSignal() const;
  // The terminal changed size since the last call.
  bool takeResize();

  // Stop and continue (SIGTSTP, SIGCONT): what gives the terminal back before the program
  // stops and takes it again, repainting it all, once it goes on. Set by the display; none
  // before it is made or after it is gone.
  void setStopActions(std::function<void()> release, std::function<void()> retake);
  // What must be done before the program stops, for as long as it may stay stopped: the radio's
  // transmitter unkeyed. Runs before the terminal is given back; must not throw. None clears it.
  void setBeforeStop(std::function<void()> action);
  // Served between two steps of the program, after a wait: a stop asked for is carried out here
  // (the terminal given back, the process stopped as SIGTSTP's default action would, then the
  // terminal taken again), and a continue after a stop from outside (SIGSTOP), which may have
  // left the terminal in another program's modes, takes it again too.
  void serveStopAndContinue();

  // The descriptors the guard was made for.
  int inFd() const;
  int outFd() const;

  // Opaque; named here only so the signal handlers can reach it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quillon
