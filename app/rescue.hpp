#pragma once
// Keeping unsaved settings when the run is cut short from outside.

#include "core/context.hpp"

namespace quillon {

// When the book or the settings changed since the last save, writes them to a new file beside
// CONFIG.QLN (never over it: the operator decides which one to keep) and leaves a farewell line
// saying where they went, or that they could not be kept.
void rescueUnsavedSettings(Context& ctx);

}  // namespace quillon
