#pragma once
// The bands of the ADIF band enumeration (ADIF 3.1.4), by frequency.

#include <cstdint>
#include <string_view>

namespace quillon::adif {

// The band whose edges (both included) hold the frequency in whole hertz; empty outside every
// band.
std::string_view bandOf(int64_t hertz);

}  // namespace quillon::adif
