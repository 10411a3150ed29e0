#pragma once
// The status fields of rows 1 and 2.

#include "console/context.hpp"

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

// Sends the mode read and replaces the mode text by its mode name ("LSB" ... "FM", or two blanks).
void readModeName(Context& ctx);
// The mode name for a mode text by its position in the key labels (pure).
std::string modeNameFor(const std::string& modeText);

}  // namespace quillon
