#pragma once
// The main screen: title, menu, key help, input marker and the soft-key line.

#include <array>
#include <string>

#include "core/context.hpp"

namespace quillon {

void drawMainScreen(Context& ctx);

// The soft-key labels of F1 to F10.
const std::array<std::string, 10>& softKeyLabels();

}  // namespace quillon
