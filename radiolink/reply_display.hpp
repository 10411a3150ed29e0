#pragma once
// The status fields of rows 1 and 2.

#include "core/context.hpp"

namespace quillon {

void showFrequency(ScreenBuffer& screen, double mhz);
void showFrequencyNoValue(ScreenBuffer& screen);
void showBandEdges(ScreenBuffer& screen, double lower, double upper);
void showBandEdgesNoValue(ScreenBuffer& screen);
void showOffset(ScreenBuffer& screen, double mhz);
void showOffsetNoValue(ScreenBuffer& screen);
void showAcknowledgement(Context& ctx, bool positive);  // a negative one beeps first
void showMode(ScreenBuffer& screen, const std::string& modeText);
void showVfo(ScreenBuffer& screen, char vfo);
void showVfoNoValue(ScreenBuffer& screen);  // no VFO: memory mode or VFO mode

}  // namespace quillon
