#pragma once

#include "display/map_scene.h"
#include "display/projection.h"
#include "replay/fleet_history.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Units' tracks as the map draws them: pieces between consecutive points, faded by age.
// Qt-free.
namespace kestrovin::replay {

// Whether a point after `last` starts a new segment: there is no last point, the position was
// lost in between, or the unit jumped more than kJumpMetres.
bool startsSegment(const TrackPoint *last, bool lostSince, const GeoPosition &next);

// The pieces of one unit's track whose newer end lies in (now - window, now], faded by the age
// of that end.
void appendPieces(std::vector<map::TrackPiece> &out, const map::Calibration &calibration,
                  const std::vector<TrackPoint> &points, std::int64_t nowMs, std::int64_t windowMs);
std::optional<map::TrackPiece> pieceBetween(const map::Calibration &calibration,
                                            const TrackPoint &from, const TrackPoint &to, int fade);

// The live map's tracks: the points of the last window of each unit, fed by its moves.
class LiveTrackBuffer
{
public:
    // A new position, or none when the unit lost it. Returns the point added, if any.
    const TrackPoint *move(int unit, std::int64_t utcMs, const std::optional<GeoPosition> &position,
                           int state);
    // Drops points older than the window, keeping the one a newer piece starts from.
    void expire(std::int64_t nowMs, std::int64_t windowMs);
    void clear();
    const std::vector<TrackPoint> &points(int unit) const
    {
        return m_points[static_cast<std::size_t>(unit)];
    }
    // The point before the last one of the unit, if the last one continues a segment.
    const TrackPoint *previous(int unit) const;

private:
    std::array<std::vector<TrackPoint>, fleet::kUnitCount> m_points;
    std::array<bool, fleet::kUnitCount> m_lost{};
};

} // namespace kestrovin::replay
