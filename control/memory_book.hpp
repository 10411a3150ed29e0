#pragma once
// The program's book of named frequencies and its screen.

#include "core/context.hpp"

namespace quillon {

void captureEntry(Context& ctx);  // main menu "8" and C in the frequency menu

// A description as stored: a double quote cannot stand inside the file's text items.
std::string storableText(std::string text);

}  // namespace quillon
