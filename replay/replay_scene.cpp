/*
 * Builds the map scene for one moment of the log. Each unit whose position is known and projects
 * becomes a ring in its recorded state, marked picked when its index is in `highlighted`. With a
 * positive window, each unit's track over the window ending at that moment is cut into pieces.
 */
#include "replay/replay_scene.h"

#include "replay/track_pieces.h"

#include <algorithm>

namespace kestrovin::replay {

map::MapScene sceneAt(const FleetHistory &history, const map::Calibration &calibration,
                      std::int64_t utcMs, std::int64_t trackWindowMs,
                      const std::vector<int> &highlighted)
{
    map::MapScene scene;
    const FleetMoment moment = history.at(utcMs);
    if (moment.markersShown) {
        for (int unit = 0; unit < fleet::kUnitCount; ++unit) {
            const auto &position = moment.positions[static_cast<std::size_t>(unit)];
            if (!position)
                continue;
            // The live map projects the entry's hundredths of a degree the same way.
            const auto centre =
                map::project(calibration, position->longitude * 100, position->latitude * 100);
            // A position the projection rejects gets no ring.
            if (!centre)
                continue;
            const bool picked =
                std::find(highlighted.begin(), highlighted.end(), unit) != highlighted.end();
            scene.marks.push_back(
                {unit, *centre, moment.states[static_cast<std::size_t>(unit)], picked});
        }
    }
    // A window of 0 (tracks off) adds no tracks.
    if (trackWindowMs > 0) {
        for (int unit = 0; unit < fleet::kUnitCount; ++unit)
            appendPieces(scene.tracks, calibration,
                         history.track(unit, utcMs - trackWindowMs, utcMs), utcMs, trackWindowMs);
    }
    return scene;
}

} // namespace kestrovin::replay
