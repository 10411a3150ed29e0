/*
 * Finds the amateur band of a frequency by scanning a constant table from the lowest band to the
 * highest. No two ranges overlap, so one row at most can match and the order of the rows does not
 * change the answer.
 */
#include "tools/adif/bands.hpp"

namespace quillon::adif {

namespace {

struct Band {
  std::string_view name;
  // 64 bits are needed: the top edge, 7'500'000 MHz, is 7.5e12 Hz.
  int64_t lowHz, highHz;
};

// Typed as int64_t so that the products in the table are 64-bit; 2'300 * 1'000'000 would already
// overflow a 32-bit int.
constexpr int64_t kHz = 1'000;
constexpr int64_t kMHz = 1'000'000;

// The enumeration's lower and upper edges, in MHz there; in hertz here so the edges compare
// exactly.
constexpr Band kBands[] = {
    {"2190m", 135'700, 137'800},
    {"630m", 472 * kHz, 479 * kHz},
    {"560m", 501 * kHz, 504 * kHz},
    {"160m", 1'800 * kHz, 2 * kMHz},
    {"80m", 3'500 * kHz, 4 * kMHz},
    {"60m", 5'060 * kHz, 5'450 * kHz},
    {"40m", 7 * kMHz, 7'300 * kHz},
    {"30m", 10'100 * kHz, 10'150 * kHz},
    {"20m", 14 * kMHz, 14'350 * kHz},
    {"17m", 18'068 * kHz, 18'168 * kHz},
    {"15m", 21 * kMHz, 21'450 * kHz},
    {"12m", 24'890 * kHz, 24'990 * kHz},
    {"10m", 28 * kMHz, 29'700 * kHz},
    {"8m", 40 * kMHz, 45 * kMHz},
    {"6m", 50 * kMHz, 54 * kMHz},
    {"5m", 54 * kMHz + 1, 69'900 * kHz},
    {"4m", 70 * kMHz, 71 * kMHz},
    {"2m", 144 * kMHz, 148 * kMHz},
    {"1.25m", 222 * kMHz, 225 * kMHz},
    {"70cm", 420 * kMHz, 450 * kMHz},
    {"33cm", 902 * kMHz, 928 * kMHz},
    {"23cm", 1'240 * kMHz, 1'300 * kMHz},
    {"13cm", 2'300 * kMHz, 2'450 * kMHz},
    {"9cm", 3'300 * kMHz, 3'500 * kMHz},
    {"6cm", 5'650 * kMHz, 5'925 * kMHz},
    {"3cm", 10'000 * kMHz, 10'500 * kMHz},
    {"1.25cm", 24'000 * kMHz, 24'250 * kMHz},
    {"6mm", 47'000 * kMHz, 47'200 * kMHz},
    {"4mm", 75'500 * kMHz, 81'000 * kMHz},
    {"2.5mm", 119'980 * kMHz, 123'000 * kMHz},
    {"2mm", 134'000 * kMHz, 149'000 * kMHz},
    {"1mm", 241'000 * kMHz, 250'000 * kMHz},
    {"submm", 300'000 * kMHz, 7'500'000 * kMHz},
};

}  // namespace

std::string_view bandOf(int64_t hertz) {
  for (const Band& b : kBands) {
    // 54'000'000 Hz is still 6m, and 54'000'001 is 5m, whose row starts one hertz higher for that
    // reason.
    if (b.lowHz <= hertz && hertz <= b.highHz) return b.name;
  }
  return {};
}

}  // namespace quillon::adif
