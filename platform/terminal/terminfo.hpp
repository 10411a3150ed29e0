#pragma once
// Strings from the terminfo entry of the current terminal (setupterm() or newterm() must have
// run). term.h itself stays inside terminfo.cpp: its macros (lines, columns, border ...) would
// rewrite ordinary names anywhere else.

#include <string>

namespace quillon {

// Makes the entry of the terminal type (empty: $TERM) the current one, sized from fd. False
// when terminfo does not know the type.
bool loadTerminfo(const std::string& term, int fd);
// Lets go of the entry loadTerminfo() made current; nothing when there is none.
void releaseTerminfo();

// The string capability without its $<..> padding delays; empty when the terminal lacks it.
std::string terminfoString(const char* name);
// The numeric capability, or -1 when the terminal lacks it.
int terminfoNumber(const char* name);
bool terminfoFlag(const char* name);
// A parameterised string (as from terminfoString) with its parameters filled in; empty when the
// template is empty.
std::string terminfoParam(const std::string& templ, int p1, int p2 = 0);

}  // namespace quillon
