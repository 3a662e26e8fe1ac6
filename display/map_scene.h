#pragma once

#include "display/projection.h"

#include <cstdint>
#include <vector>

// What a map shows at one moment: the units' rings and the pieces of their tracks. The live
// map and the replay's map draw it the same way. Qt-free.
namespace kestrovin::map {

// Tracks fade in steps, so that a piece keeps its look between two refreshes of the layer.
inline constexpr int kFadeSteps = 8;

struct TrackPiece
{
    MapPoint from;
    MapPoint to;
    int state = 0; // the ring's state when the unit got to `to`: the piece's colour
    int fade = 0;  // 0 newest ... kFadeSteps - 1 oldest
};

struct UnitMark
{
    int unit = 0; // index 0-23; a higher one draws over a lower one
    MapPoint centre;
    int state = 0;
    bool highlighted = false; // picked out, for instance as one of a transmission's units
};

struct MapScene
{
    std::vector<UnitMark> marks; // ascending units
    std::vector<TrackPiece> tracks;
};

// The fade step of a piece whose newer end is ageMs old in a window of windowMs.
constexpr int fadeStep(std::int64_t ageMs, std::int64_t windowMs)
{
    if (windowMs <= 0 || ageMs <= 0)
        return 0;
    const std::int64_t step = ageMs * kFadeSteps / windowMs;
    return step >= kFadeSteps ? kFadeSteps - 1 : static_cast<int>(step);
}

// Opacity 0-1 of a fade step: the newest piece nearly solid, the oldest faint.
constexpr double trackOpacity(int fade)
{
    constexpr double newest = 0.9;
    constexpr double oldest = 0.15;
    return newest - (newest - oldest) * fade / (kFadeSteps - 1);
}

} // namespace kestrovin::map
