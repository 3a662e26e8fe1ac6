#include "tools/mapgen/map_frame.h"

#include <limits>

namespace kestrovin::mapgen {
namespace {
constexpr double kHundredthsPerDegree = 100.0;
}

MapFrame::MapFrame() : m_calibration(map::calibrate()) {}

QPointF MapFrame::toPixel(double lonDegrees, double latDegrees) const
{
    const auto unit = map::project(m_calibration, lonDegrees * kHundredthsPerDegree,
                                   latDegrees * kHundredthsPerDegree);
    // Only coordinates far beyond the earth fail to project; the reader rejects those.
    if (!unit)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {unit->x * map::kPixelsPerUnitX, unit->y * map::kPixelsPerUnitY};
}

} // namespace kestrovin::mapgen
