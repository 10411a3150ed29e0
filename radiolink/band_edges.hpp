#pragma once
// The band edges: opened while a band-edge read is outstanding, the radio's own when it answers,
// and its model's coverage when it refuses the read or does not answer it.

#include "core/context.hpp"

namespace quillon {

// The upper edge a band-edge read opens the band to, so that the reply and every frequency
// report that comes with it fit until the radio's own edges replace it.
inline constexpr double kOpenUpperEdgeMhz = 99999;

// Opens the edges (0 to kOpenUpperEdgeMhz) for the read now going out.
void openBandEdges(RadioState& radio);
// Whether a band-edge read has opened the edges and no answer has replaced them yet.
bool bandEdgesOpen(const RadioState& radio);

// The radio's own edges, from its band-edge reply.
void takeRadioEdges(RadioState& radio, double lowerMhz, double upperMhz);
// For a radio that refuses the band-edge read or stays silent past the reply time: the model's
// coverage, the range holding the current frequency (else the first) as the edges, shown where
// band edges are shown.
void takeCoverage(Context& ctx);
// Whether a band-edge read went out and nothing has answered it yet.
bool bandEdgeReadAwaited(const RadioState& radio);

// Whether f MHz lies within the edges. While the edges are the coverage's, or the radio's own on
// a model with several ranges, a frequency in another of the model's ranges makes that range the
// edges, so tuning wraps inside the range it is in; a frequency outside every range does not fit.
bool fitEdgesTo(RadioState& radio, double mhz);

// Ticks after the pacing wait by which a radio's answer has arrived at the line speed: the
// longest answer and the echo of the request on the wire, and the radio's own delay.
int replyTicks(int lineSpeed);

}  // namespace quillon
