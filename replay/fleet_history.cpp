/*
 * Rebuilds what the live map showed from the log's fleet records. append shrinks each record to a
 * compact Stored form, keeps times from going backwards, copies the running head state into a
 * snapshot once per interval, extends the unit's track, and then applies the record to the head.
 * at starts from the last snapshot at or before the time asked and applies the records after it;
 * track binary-searches a unit's track references by record time. apply and settle are the one
 * replay step used both while appending and while querying, so a moment read back always matches
 * the state that was built.
 */
#include "replay/fleet_history.h"

#include "replay/track_pieces.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrovin::replay {
namespace {

constexpr double kEarthRadiusMetres = 6'371'000.0;
constexpr double kMicrodegrees = 1e6;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

double distanceMetres(const GeoPosition &a, const GeoPosition &b)
{
    const double dLat = radians(b.latitude - a.latitude);
    const double dLon = radians(b.longitude - a.longitude);
    // Haversine formula; the min keeps rounding from pushing the asin argument past 1 for nearly
    // antipodal points.
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(radians(a.latitude)) * std::cos(radians(b.latitude)) *
                         std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

// A redraw that a Disconnect was waiting for shows the markers again once its time is reached, and
// the moment's time never moves backwards.
void FleetHistory::settle(Replayed &r, std::int64_t utcMs)
{
    if (r.silenceRedrawUtcMs && *r.silenceRedrawUtcMs <= utcMs) {
        r.moment.markersShown = true;
        r.silenceRedrawUtcMs.reset();
    }
    r.moment.utcMs = std::max(r.moment.utcMs, utcMs);
}

void FleetHistory::apply(Replayed &r, const FleetRecord &record)
{
    // Settling first lets a redraw that fell due before this record take effect before the record
    // changes anything. It runs even for a record of another run, which is dropped further down.
    settle(r, record.utcMs);
    FleetMoment &m = r.moment;
    using Kind = FleetRecord::Kind;
    if (record.kind == Kind::RunStarted) {
        r = Replayed{};
        r.moment.utcMs = record.utcMs;
        r.moment.runId = record.runId;
        return;
    }
    // A log read from the middle of a run begins with that run.
    if (m.runId == 0)
        m.runId = record.runId;
    if (record.runId != m.runId)
        return;
    // Records for an out-of-range unit still reach here, but they change no state or position.
    const bool unitOk = record.unit >= 0 && record.unit < fleet::kUnitCount;
    switch (record.kind) {
    case Kind::State:
        if (unitOk) {
            m.states[static_cast<std::size_t>(record.unit)] = record.state;
            // Every state the viewer takes in is followed by a redraw of the whole map.
            m.markersShown = true;
            r.silenceRedrawUtcMs.reset();
        }
        break;
    case Kind::Position:
        if (unitOk) {
            m.positions[static_cast<std::size_t>(record.unit)] = record.position;
            m.markersShown = true;
            r.silenceRedrawUtcMs.reset();
        }
        break;
    case Kind::Disconnect:
        // A redraw is scheduled only while the last audio is recent: with audio last at 10 000, a
        // Disconnect at 11 000 waits for 12 500, while one at 13 000 schedules nothing, and the
        // markers stay hidden until the next State or Position.
        m.markersShown = false;
        // The silence ageing still to come redraws the map even when no state changes.
        if (r.lastAudioUtcMs > 0 && r.lastAudioUtcMs + kSilenceRedrawMs > record.utcMs)
            r.silenceRedrawUtcMs = r.lastAudioUtcMs + kSilenceRedrawMs;
        break;
    case Kind::AudioStopped:
        r.lastAudioUtcMs = std::max(r.lastAudioUtcMs, record.utcMs);
        break;
    case Kind::Connect:
    case Kind::RunStarted:
        break;
    }
}

// The unit is clamped to -1 through kUnitCount so it fits in 8 bits and an out-of-range unit stays
// out of range. Positions with an invalid latitude or longitude are dropped, so such a record
// comes back with no position.
FleetHistory::Stored FleetHistory::stored(const FleetRecord &record)
{
    Stored s;
    s.utcMs = record.utcMs;
    s.runId = static_cast<std::int32_t>(record.runId);
    s.kind = static_cast<std::uint8_t>(record.kind);
    s.unit = static_cast<std::int8_t>(std::clamp(record.unit, -1, fleet::kUnitCount));
    s.state = static_cast<std::uint8_t>(std::clamp(record.state, 0, 255));
    const auto &p = record.position;
    if (p && std::fabs(p->latitude) <= 90 && std::fabs(p->longitude) <= 180) {
        s.hasPosition = true;
        // 47.1234567 degrees is kept as 47123457, rounded to the nearest millionth.
        s.latitudeE6 = static_cast<std::int32_t>(std::lround(p->latitude * kMicrodegrees));
        s.longitudeE6 = static_cast<std::int32_t>(std::lround(p->longitude * kMicrodegrees));
    }
    return s;
}

GeoPosition FleetHistory::positionOf(const Stored &s)
{
    return {s.latitudeE6 / kMicrodegrees, s.longitudeE6 / kMicrodegrees};
}

FleetRecord FleetHistory::record(const Stored &s)
{
    FleetRecord r;
    r.utcMs = s.utcMs;
    r.kind = static_cast<FleetRecord::Kind>(s.kind);
    r.runId = s.runId;
    r.unit = s.unit;
    r.state = s.state;
    if (s.hasPosition)
        r.position = positionOf(s);
    return r;
}

void FleetHistory::append(const FleetRecord &in)
{
    // The record is rounded through Stored before it is used, so the head, the snapshots and the
    // tracks see exactly what at() will later replay from m_records.
    Stored kept = stored(in);
    if (!m_records.empty())
        kept.utcMs = std::max(kept.utcMs, m_records.back().utcMs);
    const FleetRecord record = FleetHistory::record(kept);
    // The snapshot is taken before this record is applied and kept, so nextRecord is this record's
    // index and the state leaves it out. With records at 0, 30 000 and 61 000, snapshots are taken
    // at 0 and 61 000.
    if (m_snapshots.empty() || record.utcMs - m_snapshots.back().utcMs >= kSnapshotIntervalMs)
        m_snapshots.push_back({m_records.size(), record.utcMs, m_head});

    // Takes the run the same way apply does, so the run check below already holds on the very
    // first record.
    if (m_head.moment.runId == 0)
        m_head.moment.runId = record.runId;
    // Tracks run on across a restart; a lost position or a jump breaks them.
    if (record.kind == FleetRecord::Kind::Position && record.runId == m_head.moment.runId &&
        record.unit >= 0 && record.unit < fleet::kUnitCount) {
        const auto unit = static_cast<std::size_t>(record.unit);
        auto &points = m_tracks[unit];
        if (!record.position) {
            m_trackBroken[unit] = true;
        } else {
            std::optional<TrackPoint> last;
            if (!points.empty())
                last = TrackPoint{0, positionOf(m_records[points.back().record]), 0, false};
            const bool breaks =
                startsSegment(last ? &*last : nullptr, m_trackBroken[unit], *record.position);
            points.push_back({static_cast<std::uint32_t>(m_records.size()),
                              static_cast<std::uint8_t>(m_head.moment.states[unit]), breaks});
            m_trackBroken[unit] = false;
        }
    }
    apply(m_head, record);
    m_records.push_back(kept);
}

FleetMoment FleetHistory::at(std::int64_t utcMs) const
{
    // upper_bound finds the first snapshot after the time asked; the one before it is the last at
    // or before it. A time before the first snapshot gives an empty moment with run 0.
    const auto after =
        std::upper_bound(m_snapshots.begin(), m_snapshots.end(), utcMs,
                         [](std::int64_t t, const Snapshot &s) { return t < s.utcMs; });
    if (after == m_snapshots.begin()) {
        FleetMoment none;
        none.utcMs = utcMs;
        return none;
    }
    const Snapshot &from = *std::prev(after);
    Replayed r = from.state;
    for (std::size_t i = from.nextRecord; i < m_records.size() && m_records[i].utcMs <= utcMs; ++i)
        apply(r, record(m_records[i]));
    // Settling at the time asked lets a redraw that falls due between the last record and that
    // time show the markers, and the moment reports the time asked rather than the last record's.
    settle(r, utcMs);
    r.moment.utcMs = utcMs;
    return r.moment;
}

std::vector<TrackPoint> FleetHistory::track(int unit, std::int64_t fromUtcMs,
                                            std::int64_t toUtcMs) const
{
    if (unit < 0 || unit >= fleet::kUnitCount || toUtcMs < fromUtcMs)
        return {};
    const auto &refs = m_tracks[static_cast<std::size_t>(unit)];
    // lower_bound is valid because references are appended in record order and record times never
    // decrease.
    const auto first = std::lower_bound(
        refs.begin(), refs.end(), fromUtcMs,
        [this](const TrackRef &p, std::int64_t t) { return m_records[p.record].utcMs < t; });
    std::vector<TrackPoint> out;
    for (auto p = first; p != refs.end() && m_records[p->record].utcMs <= toUtcMs; ++p) {
        const Stored &s = m_records[p->record];
        out.push_back({s.utcMs, positionOf(s), p->state, p->breaksBefore});
    }
    // The window can begin in the middle of a segment, so the first point returned always starts
    // one.
    if (!out.empty())
        out.front().breaksBefore = true;
    return out;
}

} // namespace kestrovin::replay
