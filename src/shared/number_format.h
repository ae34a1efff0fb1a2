// Number rounding and number texts with a fixed decimal separator.
#pragma once

#include <cstdint>
#include <string>

namespace qs {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Values beyond the 64-bit range saturate; NaN gives 0.
std::int64_t RoundHalfEven(double value);

// General number format: the shortest decimal form with at most
// `significant_digits` significant digits, no trailing zeros, a decimal
// separator only when needed; fixed notation while the decimal exponent is
// below `significant_digits` and the magnitude is at least 0.00001,
// scientific ("1.2346E+5", "1E-6") otherwise.
//   FormatGeneral(29.97002997, 5) == "29.97"; FormatGeneral(25, 5) == "25"
std::string FormatGeneral(double value, int significant_digits, char decimal_separator = '.');

// Fixed notation with exactly `decimals` digits after a ".", whatever the
// locale: FormatFixed(1.5, 3) == "1.500".
std::string FormatFixed(double value, int decimals);

// Shortest text that reads back as the same double, "." as separator and
// never an exponent for ordinary magnitudes: 2.0 -> "2", 0.5 -> "0.5".
std::string FormatShortest(double value);

}  // namespace qs
