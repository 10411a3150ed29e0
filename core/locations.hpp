#pragma once
// The step a failure happened in, shown as "PC Counter" on the reports. Each number names one
// step and stays the same from build to build; the thousands digit is the subsystem, the hundreds
// digit the unit within it.

namespace quillon {

enum class Location : int {
  kNone = 0,
  // Start-up.
  kConfigLoad = 1106,
  kSetClockAtStart = 1107,  // the time prompt at start-up
  kSetDateAtStart = 1108,
  kOpenPort = 1110,
  // Main menu.
  kMonitorOpen = 1201,
  kMonitorHeader = 1202,
  kMonitorClose = 1203,
  // Recovery.
  kRecoveryMonitor = 1301,
  // Clock.
  kSetTime = 1401,
  kSetDate = 1402,
  // Shell and leaving.
  kShell = 1501,
  // Sending.
  kSendWrite = 1601,
  kTraceCommand = 1602,
  // Reception.
  kSerialRead = 2201,
  kTraceReceived = 2401,
  // Records.
  kConfigWrite = 4101,
  kLogAppendOpen = 4201,
  kLogAppendWrite = 4202,
  kLogReadOpen = 4203,
  kLogPurge = 4301,
  kPrintLogOpen = 4401,
  kPrintLogWrite = 4402,
  kDisplayLogOpen = 4403,
};

inline int locationNumber(Location l) {
  return static_cast<int>(l);
}

}  // namespace quillon
