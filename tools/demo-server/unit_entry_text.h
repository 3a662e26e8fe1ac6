#pragma once

#include <string>

// The 24-character unit entry of a unit list: latitude in characters 1-9 and longitude in
// characters 13-22, both as degree-minute text (degrees x 100 + minutes, four decimals of a
// minute), every other character a blank.
namespace kestrovin::demo {

inline constexpr int kEntryLength = 24;

// Entry of a unit at a position in decimal degrees north and east (both 0 to 89.99).
std::string unitEntryAt(double latDegrees, double lonDegrees);

// Entry of a unit without a position: latitude and longitude both written as 0.
std::string unitEntryZero();

// Entry of a unit that never reported a position: 24 blanks.
std::string unitEntryBlank();

// Decimal degrees written as degree-minute text in the given width, e.g. 52.37 in width 9 ->
// "5222.2000", 4.89 in width 10 -> "00453.4000". Minutes are rounded to four decimals.
std::string degreeMinuteText(double degrees, int width);

} // namespace kestrovin::demo
