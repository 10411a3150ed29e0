#pragma once
// The command trace: MONITOR.QLN and the monitor lines of rows 2 and 3.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/context.hpp"

namespace quillon {

inline constexpr const char* kMonitorFileName = "MONITOR.QLN";
inline constexpr const char* kMonitorSeparator = "==========================";

// "------> Frequency Read", ... "------> Unkown".
std::string_view commandName(uint8_t command);

// One line (CR LF added) to the open monitor file, written at once with any lines queued
// before it.
void writeMonitorLine(Context& ctx, std::string_view line, Location loc);
// The name line and the frame-sent line.
void traceCommand(Context& ctx, uint8_t command, std::span<const uint8_t> frame);
// Row 3, column 1: the time of sending and 9 blanks.
void showSendTime(Context& ctx);
// Row 3, column 10: the time of reception.
void showReceptionTime(Context& ctx);
// The frame-received line, queued until the program next waits, and the row 2 display.
void traceReceived(Context& ctx, std::string_view receivedText);

}  // namespace quillon
