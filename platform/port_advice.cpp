/*
 * Turns a serial port that would not open into one sentence of advice, by two independent routes
 * that share no state. For a busy device, findDeviceHolder() walks the process table and its
 * result feeds inUseAdvice(). For a refused one, deviceAccess() gathers mode, owner and group
 * membership, and permissionAdvice() picks the wording from them. A failed system lookup is not
 * thrown: it leaves an empty optional, a false, or a number in place of a name.
 */
#include "platform/port_advice.hpp"

#include <dirent.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/uucp_lock.hpp"

namespace quillon {

namespace {

// The whole name must be a positive decimal number, which singles out the process directories of
// /proc: "1234" gives 1234, while "self" and "12ab" give nothing.
std::optional<pid_t> pidOf(const char* name) {
  char* end = nullptr;
  const long v = std::strtol(name, &end, 10);
  if (end == name || *end != '\0' || v <= 0) return std::nullopt;
  return static_cast<pid_t>(v);
}

// The match is on the text of the descriptor links, so devicePath has to be the device's resolved
// name; a symbolic link to it matches nothing.
bool holdsOpen(pid_t pid, const std::string& devicePath) {
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(fdDir.c_str());
  if (d == nullptr) return false;  // another user's process, or gone
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char target[PATH_MAX];
    const std::string link = fdDir + "/" + e->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    // readlink() adds no terminating zero, so the comparison is bounded by n.
    if (devicePath.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string modeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

bool listedIn(const std::string& user, gid_t primary, gid_t wanted) {
  int n = 64;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  // When the array is too small the call fails and sets n to the size needed, hence the second
  // try.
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

bool inProcessGroups(gid_t wanted) {
  // getgroups() need not include the effective group, so that is compared first.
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

}  // namespace

std::string inUseAdvice(const std::string& device, const std::optional<PortHolder>& holder) {
  if (!holder) return device + " is in use by another program";
  if (holder->name.empty()) {
    return device + " is in use by process " + std::to_string(holder->pid);
  }
  return device + " is in use by " + holder->name + " (process " + std::to_string(holder->pid) +
         ")";
}

std::optional<PortHolder> findDeviceHolder(const std::string& devicePath, pid_t self) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<PortHolder> best;
  while (dirent* e = ::readdir(proc)) {
    const std::optional<pid_t> pid = pidOf(e->d_name);
    // Skipping ids above the best so far keeps the lowest holder whatever order readdir() gives,
    // and saves reading their descriptors.
    if (!pid || *pid == self || (best && *pid > best->pid)) continue;
    if (holdsOpen(*pid, devicePath)) best = PortHolder{*pid, {}};
  }
  ::closedir(proc);
  if (best) best->name = processName(best->pid);
  return best;
}

std::optional<DeviceAccess> deviceAccess(const std::string& devicePath) {
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0) return std::nullopt;
  DeviceAccess a;
  a.mode = st.st_mode & 07777;
  const passwd* owner = ::getpwuid(st.st_uid);
  // The name is copied at once because the later getpwuid() may overwrite the record behind this
  // pointer.
  a.owner = owner != nullptr ? owner->pw_name : std::to_string(st.st_uid);
  const group* g = ::getgrgid(st.st_gid);
  a.group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  a.userIsOwner = ::geteuid() == st.st_uid;
  a.inGroupNow = inProcessGroups(st.st_gid);
  if (const passwd* me = ::getpwuid(::geteuid())) {
    a.inGroupListed = a.inGroupNow || listedIn(me->pw_name, me->pw_gid, st.st_gid);
  }
  return a;
}

std::string permissionAdvice(const std::string& device, const DeviceAccess& a) {
  // Both bits are needed: mode 0660 passes, 0640 does not and falls through to the last sentence.
  const bool groupMayUse = (a.mode & S_IRGRP) && (a.mode & S_IWGRP);
  if (groupMayUse && !a.userIsOwner && !a.inGroupNow) {
    // A process gets its groups at login, so a membership added since is listed but not yet in
    // force.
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
