#pragma once
// The screen of the MemoryBook.

#include "core/context.hpp"

namespace quillon {

void frequencyMenu(Context& ctx);  // main menu "6"

}  // namespace quillon
