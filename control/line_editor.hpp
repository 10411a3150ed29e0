#pragma once
// Single-line entry that keeps events running while the operator types.

#include <string>

#include "core/context.hpp"

namespace quillon {

// Echoes at (row, col); returns the text, or "\r" / "\x1b" when Enter or Esc ended an empty line.
std::string lineEditor(Context& ctx, int row, int col);

}  // namespace quillon
