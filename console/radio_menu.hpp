#pragma once
// The radio menu: choosing the radio model from the catalog.

#include "core/context.hpp"

namespace quillon {

// Menu key "r".
void radioMenu(Context& ctx);

}  // namespace quillon
