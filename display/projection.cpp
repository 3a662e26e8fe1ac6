/*
 * Turns the corner constants into a calibration and projects positions linearly onto map units.
 * unitPosition reads a unit entry through unitHundredthsOf and hands the result to project.
 */
#include "display/projection.h"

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
    // Negative when the south edge's value lies below the north's, so y then grows southward from
    // the north edge.
    c.DegPerPixelY = (c.MapSouth - c.MapNorth) / c.MapHeight;
    return c;
}

std::optional<MapPoint> project(const Calibration &calibration, double lonHundredths,
                                double latHundredths)
{
    const double x = (lonHundredths - calibration.MapWest) / calibration.DegPerPixelX;
    const double y = (latHundredths - calibration.MapNorth) / calibration.DegPerPixelY;
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // Written as a negated <= so that a NaN, for which every comparison is false, is rejected
    // along with values too large for a float; a zero DegPerPixel, which gives an infinity, fails
    // here too.
    if (!(std::fabs(x) <= kFloatMax && std::fabs(y) <= kFloatMax))
        return std::nullopt;
    return MapPoint{static_cast<float>(x), static_cast<float>(y)};
}

std::optional<MapPoint> unitPosition(const Calibration &calibration, std::string_view unitEntry)
{
    const auto position = unitHundredthsOf(unitEntry);
    if (!position)
        return std::nullopt;
    return project(calibration, position->longitude, position->latitude);
}

} // namespace kestrovin::map
