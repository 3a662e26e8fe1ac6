#pragma once

#include <string_view>

namespace kestrovin {

// Reads the decimal number at the start of a text the way the server's fields are meant:
// an optional sign, digits, an optional fraction and an optional exponent (e or E).
// Blanks, tabs and line feeds are skipped wherever they stand. Reading stops at the first
// character that cannot continue the number (a NUL included); a text without a number
// reads as 0. The result is the double nearest to the decimal value (ties to even);
// a value too large for a double reads as +/- infinity.
double readNumber(std::string_view text);

// Nearest integer, exact halves to the even neighbour (2.5 -> 2, -1.5 -> -2).
double roundHalfEven(double value);

} // namespace kestrovin
