#pragma once
// Text of the station log (bytes of the PC character set, as the program stores what was typed)
// for the two ADIF forms: ASCII for ADI and for the ASCII fields of ADX, UTF-8 for the _INTL
// fields of ADX.

#include <string>
#include <string_view>

namespace quillon::adif {

// Each character beyond ASCII as its nearest ASCII letters (o umlaut as oe, e acute as e,
// sharp s as ss), "?" where it has no letter; the no-break blank is a blank.
std::string asciiOf(std::string_view pcText);
// The characters as the screen shows them.
std::string utf8Of(std::string_view pcText);
bool isAscii(std::string_view pcText);

}  // namespace quillon::adif
