#pragma once
// The main menu loop and the actions of its keys.

#include <cstdint>

#include "core/context.hpp"

namespace quillon {

// What the menu loop does after an action.
enum class AfterAction {
  kNextKey,         // restore the input marker and wait for the next key
  kRearmAndRedraw,  // back to start-up's key-binding step
  kRedraw,          // draw the whole main screen again
};

// Never returns: leaves by ProgramEnd (quitting) or ReEntry (the screen reset "c").
[[noreturn]] void mainMenu(Context& ctx);

// Menu actions that belong to the console.
void toggleReception(Context& ctx);  // "k"
void toggleMonitor(Context& ctx);    // "x"

// Runs the menu action of one key and says how the loop goes on. Esc does not return.
AfterAction dispatchMenuKey(Context& ctx, uint8_t key);

}  // namespace quillon
