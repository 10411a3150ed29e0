/*
 * Finds out why a serial device cannot be used and words the answer for the user. One group of
 * functions gathers facts from /proc, /sys, lock files and the user database; the other only
 * builds sentences from facts handed to it. findDeviceHolder ties the search together: it lists
 * the processes that have the device open, then uses the lock file and the kernel's lock table to
 * choose among them. Names that may hold control bytes pass through visibleText before they enter
 * a message.
 */
#include "platform/serial/port_advice.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/pure/visible_text.hpp"
#include "platform/serial/uucp_lock.hpp"

namespace quillon {

namespace {

// The whole text must be a positive decimal number: "1234" gives 1234, while "self", "12a" and "0"
// give none. This is also how deviceOpeners tells process directories from the other entries of
// /proc.
std::optional<pid_t> pidOf(const char* name) {
  char* end = nullptr;
  const long v = std::strtol(name, &end, 10);
  if (end == name || *end != '\0' || v <= 0) return std::nullopt;
  return static_cast<pid_t>(v);
}

// Compares the targets of the process's descriptor links with devicePath as text. The kernel
// reports resolved names there, so a path that is itself a symbolic link matches nothing.
bool holdsOpen(pid_t pid, const std::string& devicePath) {
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(fdDir.c_str());
  if (d == nullptr) return false;  // another user's process, or gone
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char target[PATH_MAX];
    const std::string link = fdDir + "/" + e->d_name;
    // readlink adds no terminating zero, so the comparison below must go by the returned length.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    if (devicePath.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string wayOut(const std::string& variable) {
  return "; end that program, or name another device with " + variable;
}

// An unreadable file gives none, which callers can tell from an empty one.
std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unix 98 pseudo-terminal slaves, and the old BSD ones.
constexpr unsigned kPtySlaveMajorFirst = 136, kPtySlaveMajorLast = 143, kBsdPtySlaveMajor = 3;

std::string modeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Asks the group database, not the running process, so a group granted after login already counts
// here. When 64 entries are too few, the first call fails but leaves the needed number in n, and
// the second call runs with that size.
bool listedIn(const std::string& user, gid_t primary, gid_t wanted) {
  int n = 64;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  if (::getgrouplist(user.c_str(), primary, groups.data(), &n) < 0) {
    groups.resize(static_cast<size_t>(n));
    if (::getgrouplist(user.c_str(), primary, groups.data(), &n) < 0) return false;
  }
  groups.resize(static_cast<size_t>(n));
  for (gid_t g : groups) {
    if (g == wanted) return true;
  }
  return false;
}

// Looks at what this process holds now. The effective group is tested on its own because getgroups
// need not include it.
bool inProcessGroups(gid_t wanted) {
  if (::getegid() == wanted) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == wanted) return true;
  }
  return false;
}

// The devices a terminal descriptor stands for: the one it was opened as and, for one opened as
// /dev/tty, the terminal behind it.
void addTerminalDevices(int fd, std::vector<dev_t>& out) {
  struct stat st {};
  if (!::isatty(fd) || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return;
  out.push_back(st.st_rdev);
#ifdef TIOCGDEV
  unsigned int real = 0;
  // The kernel's number is split and put together again with makedev, so that it compares equal to
  // an st_rdev from stat.
  if (::ioctl(fd, TIOCGDEV, &real) == 0) out.push_back(makedev(major(real), minor(real)));
#endif
}

}  // namespace

std::string inUseAdvice(const std::string& device, const std::optional<PortHolder>& holder,
                        const std::string& variable) {
  const std::string shown = visibleText(device);
  std::string who;
  if (!holder) {
    who = "another program";
  } else if (holder->name.empty()) {
    who = "process " + std::to_string(holder->pid);
  } else {
    who = visibleText(holder->name) + " (process " + std::to_string(holder->pid) + ")";
  }
  return shown + " is in use by " + who + wayOut(variable);
}

std::string lockFileAdvice(const std::string& device, const std::string& lockFile,
                           const std::string& variable) {
  return visibleText(device) + " is locked by " + visibleText(lockFile) +
         ", which names no process; end the program that uses the device (or remove that file "
         "if none does), or name another device with " +
         variable;
}

std::string goneAdvice(const std::string& path) {
  return "The serial device " + visibleText(path) +
         " went away; plug the interface back in and start the program again";
}

std::string ownTerminalAdvice(const std::string& device, const std::string& variable) {
  return visibleText(device) + " is this program's own terminal; name the radio's device with " +
         variable;
}

// Processes whose descriptors cannot be read are passed over, so an empty result does not prove
// that the device is free.
std::vector<pid_t> deviceOpeners(const std::string& devicePath, pid_t self) {
  std::vector<pid_t> openers;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return openers;
  while (dirent* e = ::readdir(proc)) {
    const std::optional<pid_t> pid = pidOf(e->d_name);
    if (pid && *pid != self && holdsOpen(*pid, devicePath)) openers.push_back(*pid);
  }
  ::closedir(proc);
  std::sort(openers.begin(), openers.end());
  return openers;
}

// Device numbers in the table are hexadecimal and the inode is decimal: "08:10:567" means major 8,
// minor 16, inode 567. Lines that do not parse are skipped.
std::vector<pid_t> lockHolders(std::string_view procLocks, unsigned devMajor, unsigned devMinor,
                               unsigned long inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF"; a waiter has "->" after the number.
  std::vector<pid_t> holders;
  std::istringstream lines{std::string(procLocks)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, pidText, file;
    fields >> number >> kind;
    // In a waiter's line the arrow takes the place of the lock kind, and its process holds nothing
    // yet.
    if (kind == "->") continue;
    fields >> advisory >> access >> pidText >> file;
    unsigned major = 0, minor = 0;
    unsigned long ino = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &ino) != 3) continue;
    if (major != devMajor || minor != devMinor || ino != inode) continue;
    const std::optional<pid_t> pid = pidOf(pidText.c_str());
    if (pid) holders.push_back(*pid);
  }
  return holders;
}

// A lock only counts when its process also has the device open, which rules out a stale lock file.
// With openers 300 and 420, lock file owner 500 and locker 420, the answer is 420; without that
// locker it would be 300, the lowest.
std::optional<pid_t> preferredHolder(const std::vector<pid_t>& openers,
                                     std::optional<pid_t> lockFileOwner,
                                     const std::vector<pid_t>& lockers) {
  if (openers.empty()) return std::nullopt;
  const auto opens = [&](pid_t pid) {
    return std::find(openers.begin(), openers.end(), pid) != openers.end();
  };
  if (lockFileOwner && opens(*lockFileOwner)) return lockFileOwner;
  for (pid_t pid : lockers) {
    if (opens(pid)) return pid;
  }
  return *std::min_element(openers.begin(), openers.end());
}

std::optional<PortHolder> findDeviceHolder(const std::string& devicePath, pid_t self) {
  const std::vector<pid_t> openers = deviceOpeners(devicePath, self);
  if (openers.empty()) return std::nullopt;
  std::optional<pid_t> owner;
  if (const std::optional<std::string> text =
          readText(lockDirectory() + "/" + lockFileName(devicePath))) {
    owner = lockFilePid(*text);
  }
  std::vector<pid_t> lockers;
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) == 0) {
    if (const std::optional<std::string> locks = readText("/proc/locks")) {
      // The lock table identifies the device node as a file, by its filesystem and inode. That
      // calls for st_dev here, not st_rdev, which is the number of the device behind the node.
      lockers = lockHolders(*locks, major(st.st_dev), minor(st.st_dev), st.st_ino);
    }
  }
  const std::optional<pid_t> pid = preferredHolder(openers, owner, lockers);
  // preferredHolder gives none only for an empty list, which has returned above, so pid is set
  // here.
  return PortHolder{*pid, processName(*pid)};
}

bool isPseudoTerminal(const std::string& devicePath) {
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return (m >= kPtySlaveMajorFirst && m <= kPtySlaveMajorLast) || m == kBsdPtySlaveMajor;
}

// Judges by the last part of the subsystem link, so a target ending in "/class/tty" counts as a
// terminal. When the link cannot be read the answer stays true: only a known other class rules a
// character device out.
bool maybeTerminal(const std::string& devicePath) {
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const std::string link = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev)) + "/subsystem";
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return true;
  const std::string_view cls(target, static_cast<size_t>(n));
  return cls.substr(cls.rfind('/') + 1) == "tty";
}

bool isOwnTerminal(const std::string& devicePath) {
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  std::vector<dev_t> own;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) addTerminalDevices(fd, own);
  // Whichever terminal opens it, never another program's line; without a controlling terminal
  // it opens nothing at all.
  struct stat tty {};
  if (::stat("/dev/tty", &tty) == 0 && S_ISCHR(tty.st_mode)) own.push_back(tty.st_rdev);
  // O_NOCTTY keeps the open from changing the controlling terminal, and O_NONBLOCK keeps it from
  // waiting.
  const int ctty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (ctty >= 0) {
    addTerminalDevices(ctty, own);
    ::close(ctty);
  }
  // Device numbers are compared rather than paths, so another name for the same terminal matches
  // too.
  return std::find(own.begin(), own.end(), st.st_rdev) != own.end();
}

std::optional<DeviceAccess> deviceAccess(const std::string& devicePath) {
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0) return std::nullopt;
  DeviceAccess a;
  a.mode = st.st_mode & 07777;
  const passwd* owner = ::getpwuid(st.st_uid);
  // The name is copied at once because the later getpwuid call may overwrite the record that owner
  // points to.
  a.owner = owner != nullptr ? owner->pw_name : std::to_string(st.st_uid);
  const group* g = ::getgrgid(st.st_gid);
  a.group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  a.userIsOwner = ::geteuid() == st.st_uid;
  a.inGroupNow = inProcessGroups(st.st_gid);
  if (const passwd* me = ::getpwuid(::geteuid())) {
    // Membership in the running process is enough; the database is asked only when that is
    // missing. The two differ after a group was added during the current login.
    a.inGroupListed = a.inGroupNow || listedIn(me->pw_name, me->pw_gid, st.st_gid);
  }
  return a;
}

std::string permissionAdvice(const std::string& devicePath, const DeviceAccess& access) {
  const std::string device = visibleText(devicePath);
  DeviceAccess a = access;
  a.owner = visibleText(a.owner);
  a.group = visibleText(a.group);
  // Joining the group helps only if it has both read and write: mode 0660 qualifies, 0640 does
  // not. Owners, current members and devices with other modes get the last message, which spells
  // out the owner, group and mode.
  const bool groupMayUse = (a.mode & S_IRGRP) && (a.mode & S_IWGRP);
  if (groupMayUse && !a.userIsOwner && !a.inGroupNow) {
    if (a.inGroupListed) {
      return "no permission to open " + device + ": you are in group " + a.group +
             " but this login is older than that; log in again";
    }
    return "no permission to open " + device + ": add yourself to group " + a.group +
           " (sudo usermod -aG " + a.group + " $USER) and log in again";
  }
  return "no permission to open " + device + " (owner " + a.owner + ", group " + a.group +
         ", mode " + modeText(a.mode) + "): it must be readable and writable by group " + a.group +
         " and you in it (sudo usermod -aG " + a.group + " $USER)";
}

}  // namespace quillon
