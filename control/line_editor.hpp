#pragma once
// Single-line entry that keeps events running while the operator types.

#include <string>

#include "core/context.hpp"

namespace quillon {

// Echoes at (row, col); returns the text, or "\r" / "\x1b" when Enter or Esc ended an empty line.
// The echo (the text and the blank after it) stays within the width columns from col that the
// caller clears afterwards, and within column 79; characters past that are ignored.
std::string lineEditor(Context& ctx, int row, int col, int width);

}  // namespace quillon
