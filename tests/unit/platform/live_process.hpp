#pragma once
// Processes for tests of who holds a port: one that stays until the test lets it go, as minicom
// would, and the id of one that has ended.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quillon::test {

// cat, waiting on a pipe that only the test can close; killed with the object. Given a path,
// it also holds that file open, as a program that takes no lock holds a serial device.
class LiveProcess {
 public:
  explicit LiveProcess(const std::string& holding = {}) {
    int p[2];
    if (::pipe(p) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(p[0], STDIN_FILENO);
      ::close(p[1]);
      if (!holding.empty() && ::open(holding.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0)
        ::_exit(126);
      ::execlp("cat", "cat", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(p[0]);
    input_ = p[1];
    // /proc/<pid>/comm reads "cat" only once exec() has happened.
    for (int i = 0; i < 200000 && comm() != "cat\n"; ++i) ::sched_yield();
  }
  ~LiveProcess() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;
  pid_t pid() const { return pid_; }
  // Its command name as /proc has it, with the newline.
  std::string comm() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/comm");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// The id of a process that has ended and been reaped.
inline pid_t deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace quillon::test
