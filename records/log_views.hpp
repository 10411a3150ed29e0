#pragma once
// The station log on screen and on the printer.

#include "core/context.hpp"

namespace quillon {

void displayLog(Context& ctx);
void printLog(Context& ctx);

}  // namespace quillon
