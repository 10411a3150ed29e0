#pragma once
// The band edges while a band-edge read is outstanding.

#include "core/state.hpp"

namespace quillon {

// The upper edge a band-edge read opens the band to, so that the reply and every frequency
// report that comes with it fit until the radio's own edges replace it.
inline constexpr double kOpenUpperEdgeMhz = 99999;

// Opens the edges (0 to kOpenUpperEdgeMhz) for the read now going out.
void openBandEdges(RadioState& radio);
// Whether a band-edge read has opened the edges and no answer has replaced them yet.
bool bandEdgesOpen(const RadioState& radio);

}  // namespace quillon
