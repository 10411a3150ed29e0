#pragma once
// From launch to the main menu, and the loop that takes every failure and re-entry.

#include <string>

#include "core/context.hpp"

namespace quillon {

// The device path of a COM port number (1 is COM1, anything else COM2).
using PortPathFor = std::string (*)(int port);

// The serial-port step and what follows it up to the key bindings: the re-entry point after a
// serial failure and after a missing configuration file.
void openPort(Context& ctx, PortPathFor portPath);

// Runs the program until it ends; returns the exit status.
int runQuillon(Context& ctx, PortPathFor portPath);

}  // namespace quillon
