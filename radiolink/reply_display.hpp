#pragma once
// The status fields of rows 1 and 2.

#include "core/context.hpp"

namespace quillon {

void showFrequency(Context& ctx, double mhz);
void showFrequencyNoValue(Context& ctx);
void showBandEdges(Context& ctx, double lower, double upper);
void showBandEdgesNoValue(Context& ctx);
void showOffset(Context& ctx, double mhz);
void showOffsetNoValue(Context& ctx);
void showAcknowledgement(Context& ctx, bool positive);  // a negative one beeps first
void showMode(Context& ctx, const std::string& modeText);
void showVfo(Context& ctx, char vfo);
void showVfoNoValue(ScreenBuffer& screen);  // no VFO: memory mode or VFO mode

// The mode name for a mode text by its position in the key labels (pure).
std::string modeNameFor(const std::string& modeText);

}  // namespace quillon
