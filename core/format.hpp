#pragma once
// Number and text fields as the screens, the printer and the files show them.

#include <string>
#include <string_view>

namespace quillon {

// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
double roundHalfEven(double v);

// The number at the start of a typed or read text: leading blanks skipped, optional sign, digits
// with an optional point, an optional exponent (E or D). 0 when the text starts with none.
// Never fails: a value beyond double range gives +-infinity.
double readNumber(std::string_view text);

// A typed or read number made whole (half to even) and held inside [lo, hi]; NaN gives lo.
int clampWhole(double v, int lo, int hi);

// A right-aligned number field of intDigits places before the point and decimals after it
// ("#####.#####" is 5, 5); a leading zero is shown when there is room, a minus sign takes a
// place. A number too wide is written whole after a "%".
std::string numberField(double v, int intDigits, int decimals = 0);

// A left-aligned text field: cut to width or padded with blanks.
std::string textField(std::string_view s, int width);

// A number printed on its own on screen: a blank (or the minus sign) before it and a blank after.
std::string printedNumber(double v);

// A number as the files hold it: at most 16 significant digits of the value, no leading zero
// before the point, no trailing zeros, no exponent (".5", "14.23499965667725", "-3").
std::string fileNumber(double v);

// First column of a text of the given length centred on column 40 (half to even).
int centredColumn(int length);

}  // namespace quillon
