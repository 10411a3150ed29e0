#pragma once
// What an operator can do about a serial port that would not open: which program holds it, or
// which group may use it. The facts come from /proc, stat() and the group database; the wording
// is kept apart from them so it can be checked without a machine set up to match.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct PortHolder {
  pid_t pid = 0;
  std::string name;  // command name; empty when unknown
};

// "/dev/ttyUSB0 is in use by minicom (process 1234); end that program, or name another device
// with QUILLON_COM1", or "... by another program" when the holder could not be found. variable
// names the setting that chose the device. Names from outside are made visible text.
std::string inUseAdvice(const std::string& device, const std::optional<PortHolder>& holder,
                        const std::string& variable);
// A lock file that keeps the port but names no process we could find.
std::string lockFileAdvice(const std::string& device, const std::string& lockFile,
                           const std::string& variable);
// The device, last opened under this path in this run, is not there any more.
std::string goneAdvice(const std::string& path);
// The device is the terminal the program itself runs in.
std::string ownTerminalAdvice(const std::string& device, const std::string& variable);

// Processes other than self that have the device open, found through /proc/*/fd where we may
// look, in ascending order.
std::vector<pid_t> deviceOpeners(const std::string& devicePath, pid_t self);
// The processes that /proc/locks shows holding a lock on the file with this device and inode
// (waiters and open file description locks, which have no process, left out).
std::vector<pid_t> lockHolders(std::string_view procLocks, unsigned devMajor, unsigned devMinor,
                               unsigned long inode);
// Which of the openers is the holder: the one the lock file names, else one that holds a lock
// on the device, else the lowest process id.
std::optional<pid_t> preferredHolder(const std::vector<pid_t>& openers,
                                     std::optional<pid_t> lockFileOwner,
                                     const std::vector<pid_t>& lockers);
// A process other than self that has the device open, chosen as above from the device's lock
// file in lockDirectory() and /proc/locks.
std::optional<PortHolder> findDeviceHolder(const std::string& devicePath, pid_t self);

// A pseudo-terminal: its other end belongs to a peer (a simulator, socat, a test harness) by
// design, so others having it open says nothing about the port being shared.
bool isPseudoTerminal(const std::string& devicePath);

// Whether the device may be a terminal, without opening it: a character device that the system
// does not list under another class (/sys/dev/char names mem for /dev/null, tty for a serial
// line). One it does not list, or a system without that list, may be.
bool maybeTerminal(const std::string& devicePath);

// The terminal this process reads its keys from, draws on or reports to (standard input, output
// or error), or its controlling terminal, /dev/tty among them: frames sent there would land on
// the screen, and keys would be read as replies.
bool isOwnTerminal(const std::string& devicePath);

// Who may open a device and where the user stands.
struct DeviceAccess {
  std::string owner;  // user name, or the number when it has none
  std::string group;  // group name, or the number
  mode_t mode = 0;    // permission bits
  bool userIsOwner = false;
  bool inGroupNow = false;     // among this process's groups
  bool inGroupListed = false;  // the group database lists the user as a member
};

// The facts for the device and the effective user; none when stat() fails.
std::optional<DeviceAccess> deviceAccess(const std::string& devicePath);

// One sentence naming the device's group and how to join it.
std::string permissionAdvice(const std::string& device, const DeviceAccess& access);

}  // namespace quillon
