#pragma once
// Failures travel as exceptions to the start-up loop, which alone decides how the program goes on.
// Nothing below the start-up loop catches them.

#include <string>
#include <utility>

namespace quillon {

// The step a failure happened in. The table of steps belongs to the program (core/locations.hpp);
// the platform only carries the step its caller names.
enum class Location : int;

// Error numbers with a meaning of their own.
namespace err {
inline constexpr int kInvalidArgument = 5;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kReceiveOverflow = 69;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathAccess = 75;
}  // namespace err

// A failed device, file, clock or conversion step.
// A device-level report (a device that refused an operation) rides along with deviceCode > 0.
struct Failure {
  Failure(int n, Location l, int code = 0, std::string dev = {})
      : number(n), location(l), deviceCode(code), device(std::move(dev)) {}
  int number;
  Location location;
  int deviceCode;
  std::string device;
};

}  // namespace quillon
