#pragma once
// The lock-file convention that serial programs on Linux honour (minicom, picocom, cu, the
// Hamlib daemons): a file LCK..<device> in the lock directory holding the owner's process id as
// ten ASCII columns and a newline. It is advisory, so it sits beside the descriptor locks rather
// than in place of them; a directory we may not write to means the convention is not kept on
// this machine and the lock is skipped.

#include <sys/types.h>

#include <optional>
#include <string>

namespace quillon {

// QUILLON_LOCK_DIR when set and not empty, else /var/lock.
std::string lockDirectory();

// The lock file's name for a device path already resolved to the device itself: the part after
// /dev/ with every '/' made '_' (LCK..ttyUSB0, LCK..pts_3), or the base name for a device
// elsewhere.
std::string lockFileName(const std::string& devicePath);

// "%10d\n", the form of the lock files of the other programs.
std::string lockFileText(pid_t pid);
// The process id a lock file holds: a positive number in ASCII between blanks (and newlines),
// or the four bytes of the old binary form; none when the text is neither.
std::optional<pid_t> lockFilePid(const std::string& text);

// The command name of a running process, from /proc/<pid>/comm; empty when unknown.
std::string processName(pid_t pid);

class UucpLock {
 public:
  enum class Outcome {
    kTaken,    // the file is ours until release()
    kHeld,     // a live process holds it (holderPid(), holderName()), or a file we cannot read
               // a process id from, which we must not take for stale (holderPid() 0)
    kSkipped,  // no lock directory we may write to, or no room in it
  };

  UucpLock() = default;
  ~UucpLock() { release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the lock for the device in dir for process self. Only a lock whose process id was
  // read and whose process is gone is stale: it is removed and taken. One that already names
  // self is left as it is (kSkipped).
  Outcome acquire(const std::string& dir, const std::string& devicePath, pid_t self);
  // Removes the file if it is still ours. Safe to call when nothing is held.
  void release();

  bool held() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  pid_t holderPid() const { return holderPid_; }
  const std::string& holderName() const { return holderName_; }
  // The lock file that keeps us out, when held.
  const std::string& holderFile() const { return holderFile_; }

 private:
  std::string path_;  // of the file we hold; empty when none
  pid_t self_ = 0;
  pid_t holderPid_ = 0;
  std::string holderName_;
  std::string holderFile_;
};

}  // namespace quillon
