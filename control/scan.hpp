#pragma once
// The program-memory scan and the radio's own scan.

#include "core/context.hpp"

namespace quillon {

void scanProgramMemory(Context& ctx);   // main menu "9"
void toggleHardwareScan(Context& ctx);  // main menu "s"

}  // namespace quillon
