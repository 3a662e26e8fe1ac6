/*
 * Builds the map's track pieces from unit positions. LiveTrackBuffer keeps each unit's points in
 * time order, with breaksBefore set by startsSegment when a point follows a lost position or a
 * jump. appendPieces joins each point to the one before unless that flag is set, keeps only pieces
 * inside the window, and projects both ends. expire trims points that no piece in the window
 * needs.
 */
#include "replay/track_pieces.h"

#include <algorithm>

namespace kestrovin::replay {

bool startsSegment(const TrackPoint *last, bool lostSince, const GeoPosition &next)
{
    return !last || lostSince || distanceMetres(last->position, next) > kJumpMetres;
}

std::optional<map::TrackPiece> pieceBetween(const map::Calibration &calibration,
                                            const TrackPoint &from, const TrackPoint &to, int fade)
{
    const auto a =
        map::project(calibration, from.position.longitude * 100, from.position.latitude * 100);
    const auto b =
        map::project(calibration, to.position.longitude * 100, to.position.latitude * 100);
    // If either end lies outside the calibration, there is no piece.
    if (!a || !b)
        return std::nullopt;
    return map::TrackPiece{*a, *b, to.state, fade};
}

void appendPieces(std::vector<map::TrackPiece> &out, const map::Calibration &calibration,
                  const std::vector<TrackPoint> &points, std::int64_t nowMs, std::int64_t windowMs)
{
    // Starts from 1 because each piece ends at point i, so point 0 only ever starts one.
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TrackPoint &to = points[i];
        // The window is (now - window, now]: with now 60000 and window 30000, a point at 30000 is
        // out and one at 30001 is in.
        if (to.breaksBefore || to.utcMs > nowMs || to.utcMs <= nowMs - windowMs)
            continue;
        if (auto piece = pieceBetween(calibration, points[i - 1], to,
                                      map::fadeStep(nowMs - to.utcMs, windowMs)))
            out.push_back(*piece);
    }
}

const TrackPoint *LiveTrackBuffer::move(int unit, std::int64_t utcMs,
                                        const std::optional<GeoPosition> &position, int state)
{
    if (unit < 0 || unit >= fleet::kUnitCount)
        return nullptr;
    const auto u = static_cast<std::size_t>(unit);
    auto &points = m_points[u];
    if (!position) {
        // Nothing is stored; the flag makes the next position start a new segment.
        m_lost[u] = true;
        return nullptr;
    }
    const bool breaks =
        startsSegment(points.empty() ? nullptr : &points.back(), m_lost[u], *position);
    points.push_back({utcMs, *position, state, breaks});
    m_lost[u] = false;
    // Valid only until this unit's vector changes again.
    return &points.back();
}

const TrackPoint *LiveTrackBuffer::previous(int unit) const
{
    const auto &points = m_points[static_cast<std::size_t>(unit)];
    if (points.size() < 2 || points.back().breaksBefore)
        return nullptr;
    return &points[points.size() - 2];
}

void LiveTrackBuffer::expire(std::int64_t nowMs, std::int64_t windowMs)
{
    for (auto &points : m_points) {
        // The first point whose piece (ending at the next point) is still in the window.
        std::size_t keep = 0;
        // With now 100000, window 30000 and points at 60000, 65000 and 75000, keep stops at 1:
        // 60000 goes and 65000 stays to start the piece to 75000.
        while (keep + 1 < points.size() && points[keep + 1].utcMs <= nowMs - windowMs)
            ++keep;
        if (keep > 0)
            points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(keep));
    }
}

void LiveTrackBuffer::clear()
{
    for (auto &points : m_points)
        points.clear();
    m_lost = {};
}

} // namespace kestrovin::replay
