#pragma once
// Strings from the terminfo entry of the current terminal (setupterm() or newterm() must have
// run). term.h itself stays inside terminfo.cpp: its macros (lines, columns, border ...) would
// rewrite ordinary names anywhere else.

#include <string>

namespace quillon {

// The string capability without its $<..> padding delays; empty when the terminal lacks it.
std::string terminfoString(const char* name);

}  // namespace quillon
