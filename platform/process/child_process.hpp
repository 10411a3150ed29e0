#pragma once
// Starting and reaping the programs Quillon runs (the printer command, the command shell).
// A child starts with every signal at its default and none blocked, whatever this process has
// set up for itself (ignored SIGPIPE and SIGXFSZ, handlers, a blocked mask).

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillon {

struct ChildIo {
  int stdinFd = -1;    // becomes the child's standard input; -1 keeps ours
  bool quiet = false;  // standard output and error go to /dev/null
  // The child leads a process group of its own, so that it can be stopped with everything it
  // started (its group id is its pid).
  bool ownGroup = false;
};

// Returns 0 and sets pid, or the errno of a failed start (an exec failure included).
int spawnChild(const std::string& path, const std::vector<std::string>& argv, const ChildIo& io,
               pid_t& pid);

// Waits for the child to end, through interruptions; returns its wait status, or -1.
int waitChild(pid_t pid);

}  // namespace quillon
