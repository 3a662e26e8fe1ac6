/*
 * Reads a unit entry's fixed columns with readNumber and turns the degree-minute values into
 * hundredths of a degree; unitPositionOf divides those by 100 for degrees. A zero longitude, or a
 * value that does not round into a 32-bit integer, gives no position.
 */
#include "base/unit_position.h"

#include "base/number_reader.h"

#include <cstdint>

namespace kestrovin {
namespace {

constexpr std::size_t kLatitudeOffset = 0;
constexpr std::size_t kLatitudeLength = 9;
constexpr std::size_t kLongitudeOffset = 12;
constexpr std::size_t kLongitudeLength = 10;

// The part of a field that the text holds; empty when the text ends before the field.
std::string_view field(std::string_view text, std::size_t offset, std::size_t length)
{
    // The offset test keeps substr from throwing out_of_range; a text that ends inside a field
    // gives the shorter part.
    return offset < text.size() ? text.substr(offset, length) : std::string_view{};
}

} // namespace

std::optional<double> degreeMinutesToHundredths(double degreeMinutes)
{
    const double rounded = roundHalfEven(degreeMinutes);
    // The negated comparison also rejects NaN, and it keeps the cast below defined.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return std::nullopt;
    // 5230.0 rounds to 5230, which gives 52 whole degrees; 5200 + 30 / 0.6 = 5250 hundredths (52.5
    // degrees). Integer division truncates toward zero, so -5230.0 gives -5250.
    const auto wholeDegrees = static_cast<std::int32_t>(rounded) / 100;
    const double degrees100 = static_cast<double>(wholeDegrees) * 100.0;
    return degrees100 + (degreeMinutes - degrees100) / 0.6;
}

std::optional<HundredthsPosition> unitHundredthsOf(std::string_view unitEntry)
{
    const double lon = readNumber(field(unitEntry, kLongitudeOffset, kLongitudeLength));
    const double lat = readNumber(field(unitEntry, kLatitudeOffset, kLatitudeLength));
    if (lon == 0.0)
        return std::nullopt;
    const auto lonH = degreeMinutesToHundredths(lon);
    const auto latH = degreeMinutesToHundredths(lat);
    if (!lonH || !latH)
        return std::nullopt;
    return HundredthsPosition{*latH, *lonH};
}

std::optional<GeoPosition> unitPositionOf(std::string_view unitEntry)
{
    const auto hundredths = unitHundredthsOf(unitEntry);
    if (!hundredths)
        return std::nullopt;
    return GeoPosition{hundredths->latitude / 100.0, hundredths->longitude / 100.0};
}

} // namespace kestrovin
