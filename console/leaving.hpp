#pragma once
// The command shell and quitting.

#include "core/context.hpp"

namespace quillon {

// Menu key "d": hides the soft-key line, runs the interactive shell, returns for a redraw.
void commandShell(Context& ctx);
// F9 anywhere and Esc at the main menu: closes the port, offers to save, ends the program.
[[noreturn]] void quitProgram(Context& ctx);

}  // namespace quillon
