#pragma once
// The program's book of named frequencies: capturing, describing and deleting its entries.

#include <string>

#include "core/context.hpp"

namespace quillon {

void captureEntry(Context& ctx);  // main menu "8" and C in the frequency menu

// A description as stored: a double quote cannot stand inside the file's text items.
std::string storableText(std::string text);

inline constexpr int kLastBookEntry = 99;

// A typed entry number: rounded half to even and held inside 16 bits, so that a huge number can
// never wrap round into a valid entry.
int typedEntryNumber(const std::string& answer);

// The D command of the frequency menu: asks for an entry number and empties that entry.
void deleteEntry(Context& ctx);

}  // namespace quillon
