#include "radiolink/band_edges.hpp"

namespace quillon {

void openBandEdges(RadioState& radio) {
  radio.lowerEdge = 0;
  radio.upperEdge = kOpenUpperEdgeMhz;
}

bool bandEdgesOpen(const RadioState& radio) {
  return radio.lowerEdge == 0 && radio.upperEdge == kOpenUpperEdgeMhz;
}

}  // namespace quillon
