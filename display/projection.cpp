#include "display/projection.h"

#include "base/number_reader.h"

#include <cmath>
#include <limits>

namespace kestrovin::map {

Calibration calibrate()
{
    Calibration c;
    c.MapWest = *degreeMinutesToHundredths(kWestDegMin);
    c.MapNorth = *degreeMinutesToHundredths(kNorthDegMin);
    c.MapEast = *degreeMinutesToHundredths(kEastDegMin);
    c.MapSouth = *degreeMinutesToHundredths(kSouthDegMin);
    c.MapWidth = kMapWidth;
    c.MapHeight = kMapHeight;
    c.DegPerPixelX = (c.MapEast - c.MapWest) / c.MapWidth;
    c.DegPerPixelY = (c.MapSouth - c.MapNorth) / c.MapHeight;
    return c;
}

std::optional<MapPoint> project(const Calibration &calibration, double lonHundredths,
                                double latHundredths)
{
    const double x = (lonHundredths - calibration.MapWest) / calibration.DegPerPixelX;
    const double y = (latHundredths - calibration.MapNorth) / calibration.DegPerPixelY;
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (!(std::fabs(x) <= kFloatMax && std::fabs(y) <= kFloatMax))
        return std::nullopt;
    return MapPoint{static_cast<float>(x), static_cast<float>(y)};
}

namespace {

// Unit entry fields, as offset and length in characters.
constexpr std::size_t kLatitudeOffset = 0;
constexpr std::size_t kLatitudeLength = 9;
constexpr std::size_t kLongitudeOffset = 12;
constexpr std::size_t kLongitudeLength = 10;

// The part of a field that the text holds; empty when the text ends before the field.
std::string_view field(std::string_view text, std::size_t offset, std::size_t length)
{
    return offset < text.size() ? text.substr(offset, length) : std::string_view{};
}

} // namespace

std::optional<MapPoint> unitPosition(const Calibration &calibration, std::string_view unitEntry)
{
    const double lon = readNumber(field(unitEntry, kLongitudeOffset, kLongitudeLength));
    const double lat = readNumber(field(unitEntry, kLatitudeOffset, kLatitudeLength));
    if (lon == 0.0)
        return std::nullopt;
    const auto lonH = degreeMinutesToHundredths(lon);
    const auto latH = degreeMinutesToHundredths(lat);
    if (!lonH || !latH)
        return std::nullopt;
    return project(calibration, *lonH, *latH);
}

} // namespace kestrovin::map
