#pragma once

#include "base/fleet_events.h"
#include "base/unit_position.h"
#include "log/fleet_changes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fleet as the live map showed it at any moment of a shift log. Qt-free.
namespace kestrovin::replay {

using FleetRecord = shiftlog::FleetChange;

// What the map showed at one moment.
struct FleetMoment
{
    std::int64_t utcMs = 0;
    std::int64_t runId = 0; // 0: no viewer had started yet
    std::array<std::optional<GeoPosition>, fleet::kUnitCount> positions;
    std::array<int, fleet::kUnitCount> states{};
    bool markersShown = true; // false between a Disconnect and the map's next redraw
};

// A point of a unit's track; `breaksBefore` starts a new segment (the first point, a point
// after a lost position, a jump of more than kJumpMetres).
struct TrackPoint
{
    std::int64_t utcMs = 0;
    GeoPosition position;
    int state = 0; // the unit's state when it got there: the piece's colour
    bool breaksBefore = true;
};

inline constexpr double kJumpMetres = 20000.0;
// Great-circle distance on a sphere of the earth's mean radius.
double distanceMetres(const GeoPosition &a, const GeoPosition &b);

// Builds from the log's records, appended in time order, a snapshot of the fleet every
// kSnapshotIntervalMs, so that the moment at any time is the snapshot before it plus at most
// that interval of records. Records of a viewer other than the one started last are left out
// (two viewers sharing a folder would otherwise mix their maps).
class FleetHistory
{
public:
    static constexpr std::int64_t kSnapshotIntervalMs = 60'000;
    // The live map redraws (and so shows its markers again) 2.5 s after the last audio frame.
    static constexpr std::int64_t kSilenceRedrawMs = 2'500;

    // Records must come in time order; one earlier than the last is taken at the last's time.
    void append(const FleetRecord &record);

    FleetMoment at(std::int64_t utcMs) const;
    // Points of the unit with from <= time <= to.
    std::vector<TrackPoint> track(int unit, std::int64_t fromUtcMs, std::int64_t toUtcMs) const;

    bool empty() const { return m_records.empty(); }
    std::int64_t firstUtcMs() const { return m_records.empty() ? 0 : m_records.front().utcMs; }
    std::int64_t lastUtcMs() const { return m_records.empty() ? 0 : m_records.back().utcMs; }
    std::size_t recordCount() const { return m_records.size(); }

private:
    struct Replayed
    {
        FleetMoment moment;
        std::int64_t lastAudioUtcMs = 0;
        std::optional<std::int64_t> silenceRedrawUtcMs; // the redraw a Disconnect waits for
    };
    struct Snapshot
    {
        std::size_t nextRecord = 0; // the first record after it
        std::int64_t utcMs = 0;     // that record's time
        Replayed state;
    };
    // A record as kept: a 12-hour log holds a million of them (24 positions a second), so
    // positions are kept as the log keeps them, in millionths of a degree.
    struct Stored
    {
        std::int64_t utcMs = 0;
        std::int32_t runId = 0;
        std::int32_t latitudeE6 = 0;
        std::int32_t longitudeE6 = 0;
        std::uint8_t kind = 0;
        std::int8_t unit = 0;
        std::uint8_t state = 0;
        bool hasPosition = false;
    };
    // A track point: its record, and the state the unit had there.
    struct TrackRef
    {
        std::uint32_t record = 0;
        std::uint8_t state = 0;
        bool breaksBefore = false;
    };
    static Stored stored(const FleetRecord &record);
    static FleetRecord record(const Stored &stored);
    static GeoPosition positionOf(const Stored &stored);
    static void apply(Replayed &r, const FleetRecord &record);
    static void settle(Replayed &r, std::int64_t utcMs);

    std::vector<Stored> m_records;
    std::vector<Snapshot> m_snapshots;
    Replayed m_head; // the state after every record
    std::array<std::vector<TrackRef>, fleet::kUnitCount> m_tracks;
    std::array<bool, fleet::kUnitCount> m_trackBroken{}; // the unit's position was lost
};

} // namespace kestrovin::replay
