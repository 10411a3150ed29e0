#pragma once
// What an operator can do about a serial port that would not open: which program holds it, or
// which group may use it. The facts come from /proc, stat() and the group database; the wording
// is kept apart from them so it can be checked without a machine set up to match.

#include <sys/types.h>

#include <optional>
#include <string>

namespace quillon {

struct PortHolder {
  pid_t pid = 0;
  std::string name;  // command name; empty when unknown
};

// "/dev/ttyUSB0 is in use by minicom (process 1234)", or "... by another program" when the
// holder could not be found.
std::string inUseAdvice(const std::string& device, const std::optional<PortHolder>& holder);

// A process other than self that has the device open, found through /proc/*/fd where we may
// look; the lowest process id when several do.
std::optional<PortHolder> findDeviceHolder(const std::string& devicePath, pid_t self);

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
