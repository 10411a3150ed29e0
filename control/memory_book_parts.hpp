#pragma once
// Pieces of the MemoryBook shared between its files.

#include <string>

#include "core/context.hpp"

namespace quillon {

inline constexpr int kLastBookEntry = 99;

// A typed entry number: rounded half to even and held inside 16 bits, so that a huge number can
// never wrap round into a valid entry.
int typedEntryNumber(const std::string& answer);

// The D command of the frequency menu: asks for an entry number and empties that entry.
void deleteEntry(Context& ctx);

}  // namespace quillon
