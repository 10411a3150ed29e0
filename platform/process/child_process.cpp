/*
 * Starts programs with posix_spawn and collects their wait status. spawnChild gathers signal,
 * group and descriptor settings in a SpawnSetup, whose destructor releases them on every return.
 * The pid it sets is for one successful waitChild, since reaping frees the number for reuse.
 */
#include "platform/process/child_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillon {

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

int spawnChild(const std::string& path, const std::vector<std::string>& argv, const ChildIo& io,
               pid_t& pid) {
  SpawnSetup s;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // e keeps the first error and the later steps are skipped, so no child starts half configured.
  int e = posix_spawnattr_setsigdefault(&s.attr_, &all);
  if (e == 0) e = posix_spawnattr_setsigmask(&s.attr_, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (io.ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (e == 0) e = posix_spawnattr_setpgroup(&s.attr_, 0);
  }
  if (e == 0) e = posix_spawnattr_setflags(&s.attr_, flags);
  // The duplicate lacks close-on-exec, so a pipe end opened with O_CLOEXEC still reaches the
  // program.
  if (e == 0 && io.stdinFd >= 0 && io.stdinFd != STDIN_FILENO) {
    e = posix_spawn_file_actions_adddup2(&s.actions_, io.stdinFd, STDIN_FILENO);
  }
  if (e == 0 && io.quiet) {
    e = posix_spawn_file_actions_addopen(&s.actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Actions run in the order added, so standard error copies the already redirected output.
    if (e == 0) e = posix_spawn_file_actions_adddup2(&s.actions_, STDOUT_FILENO, STDERR_FILENO);
  }
  if (e != 0) return e;

  // The pointers borrow argv's strings; {"sh", "-c", "lp"} becomes four entries, the last null.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return posix_spawn(&pid, path.c_str(), &s.actions_, &s.attr_, args.data(), environ);
}

int waitChild(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, 0);
    if (r == pid) return status;
    // Only an interrupted wait is retried; an already reaped pid gives -1.
    if (r < 0 && errno != EINTR) return -1;
  }
}

}  // namespace quillon
