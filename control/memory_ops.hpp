#pragma once
// Main menu items that drive the radio's own memories and VFOs.

#include "core/context.hpp"

namespace quillon {

void memoryMode(Context& ctx);           // "1"
void memoryChannelPrompt(Context& ctx);  // "2"
void memoryWrite(Context& ctx);          // "3"
void memoryToVfo(Context& ctx);          // "4"
void memoryClear(Context& ctx);          // "5"
void setTrMemories(Context& ctx);        // "7"
void copyVfoAToB(Context& ctx);          // "="
void readOffset(Context& ctx);           // "o"

}  // namespace quillon
