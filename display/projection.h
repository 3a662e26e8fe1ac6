#pragma once

#include "base/unit_position.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The map's calibration and the linear projection of unit positions to map units.
// Angles are kept in hundredths of a degree; map units are about one pixel.
namespace kestrovin::map {

// Corner constants in degree-minute form (degrees x 100 + minutes).
inline constexpr double kWestDegMin = 436.938;
inline constexpr double kNorthDegMin = 5333.251;
inline constexpr double kEastDegMin = 721.34;
inline constexpr double kSouthDegMin = 5149.484;
inline constexpr std::int32_t kMapWidth = 615;  // map units, west to east edge
inline constexpr std::int32_t kMapHeight = 641; // map units, north to south edge

// One map unit in twips per axis; a screen pixel is 15 twips at 96 dpi.
inline constexpr double kTwipsPerUnitX = 14.980002;
inline constexpr double kTwipsPerUnitY = 14.98083;
inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr double kPixelsPerUnitX = kTwipsPerUnitX / kTwipsPerPixel;
inline constexpr double kPixelsPerUnitY = kTwipsPerUnitY / kTwipsPerPixel;

// The map image's client area in pixels.
inline constexpr int kImageWidth = 615;
inline constexpr int kImageHeight = 640;

struct Calibration
{
    double MapWest = 0;
    double MapNorth = 0;
    double MapEast = 0;
    double MapSouth = 0;
    std::int32_t MapWidth = 0;
    std::int32_t MapHeight = 0;
    double DegPerPixelX = 0;
    double DegPerPixelY = 0;
};

// Degree-minute value to hundredths of a degree (shared with the fleet's positions).
using kestrovin::degreeMinutesToHundredths;

// The calibration the viewer computes at start-up.
Calibration calibrate();

struct MapPoint
{
    float x = 0; // map units from the map's west edge
    float y = 0; // map units from the map's north edge
};

// Map position of a geographic point given in hundredths of a degree.
// nullopt when a coordinate lies beyond the range of a 32-bit float.
std::optional<MapPoint> project(const Calibration &calibration, double lonHundredths,
                                double latHundredths);

// Marker centre of a unit entry (latitude in characters 1-9, longitude in characters 13-22,
// degree-minute text). nullopt for a unit without a position: a longitude of exactly 0, or a
// field that cannot be converted or projected. Any text is taken: a field is read as far as
// the text holds it, and a text that ends before character 13 has no longitude, so no position.
std::optional<MapPoint> unitPosition(const Calibration &calibration, std::string_view unitEntry);

} // namespace kestrovin::map
