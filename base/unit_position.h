#pragma once

#include <optional>
#include <string_view>

namespace kestrovin {

// A unit's position in decimal degrees, north and east positive.
struct GeoPosition
{
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPosition &) const = default;
};

// Degree-minute value (degrees x 100 + minutes) to hundredths of a degree. nullopt when the
// value does not round to a 32-bit signed integer.
std::optional<double> degreeMinutesToHundredths(double degreeMinutes);

// A unit entry's position in hundredths of a degree, as the map projects it.
struct HundredthsPosition
{
    double latitude = 0;
    double longitude = 0;
};

// The position a unit entry gives (latitude in characters 1-9, longitude in characters 13-22,
// degree-minute text), in hundredths of a degree. nullopt for a unit without a position: a
// longitude of exactly 0, or a field that cannot be converted, as the map decides it.
std::optional<HundredthsPosition> unitHundredthsOf(std::string_view unitEntry);

// The position a unit entry gives, in degrees; nullopt as above.
std::optional<GeoPosition> unitPositionOf(std::string_view unitEntry);

} // namespace kestrovin
