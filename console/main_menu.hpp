#pragma once
// The main screen and the main menu loop.

#include "console/context.hpp"

namespace quillon {

void drawMainScreen(Context& ctx);
// Never returns: leaves by ProgramEnd (quitting) or ReEntry (the screen reset "c").
[[noreturn]] void mainMenu(Context& ctx);

// Menu actions that belong to the console.
void toggleReception(Context& ctx);  // "k"
void toggleMonitor(Context& ctx);    // "x"

// The soft-key labels of F1 to F10.
const std::array<std::string, 10>& softKeyLabels();

}  // namespace quillon
