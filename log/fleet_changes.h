#pragma once

#include "base/unit_position.h"

#include <cstdint>
#include <optional>

namespace kestrovin::shiftlog {

// One change of the fleet as the log keeps it, for rebuilding the map at a past moment.
// Units are indices 0-23 here. Qt-free.
struct FleetChange
{
    enum class Kind {
        RunStarted, // a viewer started: its map is empty and every state 0
        State,      // `state` is the unit's new state
        Position,   // `position` is the unit's new position; none: it lost it
        Connect,
        Disconnect,   // the live map was cleared until its next redraw
        AudioStopped, // the last audio frame of a transmission ended
    };
    std::int64_t utcMs = 0;
    Kind kind = Kind::State;
    std::int64_t runId = 0;
    int unit = 0;
    int state = 0;
    std::optional<GeoPosition> position;
};

} // namespace kestrovin::shiftlog
