#pragma once
// The keys that act on the radio directly, and the small operations radio control is built from.

#include <cstdint>

#include "core/context.hpp"

namespace quillon {

// Added to a frequency or an offset before it is sent. Half a hertz would round some values up;
// 0.3 Hz only keeps values such as 145.5, which binary floating point holds a hair low, from being
// truncated one hertz short.
inline constexpr double kFrequencyNudgeMhz = 0.0000003;

// Step keys: hold reception, change the current frequency by delta MHz, send it.
void stepFrequency(Context& ctx, double deltaMhz);
// Nudges by 0.3 Hz, wraps at the band edges with a beep, sends Frequency Set.
void sendFrequency(Context& ctx);
// Sends Frequency Set for a current frequency already found within the band edges, nudged as
// sendFrequency nudges it but never wrapped: the upper edge itself goes out as the upper edge.
void sendFrequencyWithinEdges(Context& ctx);
// Tunes to a stored or whole new frequency (a recalled entry, a scan position, a memory load, a
// VFO copy): the edges are first fitted to it (radiolink/band_edges.hpp), so that on a radio with
// several ranges one in another range tunes there; then it goes out as sendFrequency sends it,
// wrapped with a beep only when no range of the radio holds it.
void tuneTo(Context& ctx, double mhz);
// 'L', 'U', 'A', 'C', 'R', 'F' send Mode Set; anything else sends nothing.
void sendModeLetter(Context& ctx, char letter);
// Wraps the memory channel number into the radio's channels (below the first gives the last,
// above the last gives the first: 1 to 12 on the catalog's radios) and sends it.
void selectMemoryChannel(Context& ctx);
void readFrequency(Context& ctx);
void readMode(Context& ctx);
// Sends the mode read and replaces the mode text by its mode name ("LSB" ... "FM", or two blanks).
void readModeName(Context& ctx);
// Opens the edges until the radio answers (radiolink/band_edges.hpp), sends Band Edge Read and
// waits out the reply time for the answer; without one the model's coverage serves.
void readBandEdges(Context& ctx);

// Handlers of the bound keys.
void setMode(Context& ctx, uint8_t modeCode);     // F1 to F6
void selectVfo(Context& ctx, uint8_t vfo);        // F7 (0), F8 (1)
void vfoMode(Context& ctx);                       // F10
void stepMemoryChannel(Context& ctx, int delta);  // Alt+PgUp (+1), Alt+PgDn (-1)

}  // namespace quillon
