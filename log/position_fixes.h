#pragma once

#include "base/unit_position.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The positions that changed at one moment, packed into a few bytes each: a unit list moves
// most of the fleet every second, and a row per unit would make a day's log several times
// larger. Qt-free.
namespace kestrovin::shiftlog {

struct PositionFix
{
    int unitNumber = 0;                  // 1-24
    std::optional<GeoPosition> position; // none: the unit lost its position
};

// 9 bytes a fix: the unit number, then latitude and longitude in millionths of a degree as
// signed 32-bit little-endian numbers; both at the lowest value for no position.
std::string packFixes(std::span<const PositionFix> fixes);
// Fixes back from a packed text; a truncated tail is left out.
std::vector<PositionFix> unpackFixes(std::string_view packed);

} // namespace kestrovin::shiftlog
