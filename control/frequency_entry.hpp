#pragma once
// Typed frequency (Ctrl+Home and menu key "f") and offset (menu key "w").

#include "core/context.hpp"

namespace quillon {

void setFrequency(Context& ctx);
void writeOffset(Context& ctx);

}  // namespace quillon
