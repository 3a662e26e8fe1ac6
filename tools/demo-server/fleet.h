#pragma once

#include "tools/demo-server/road_network.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

// The 24 simulated units: where they are and what state they report. Most drive along the
// motorways, a few are parked, two have no position. Deterministic for a given seed.
namespace kestrovin::demo {

inline constexpr int kUnits = 24;
inline constexpr int kGroupSize = 8;

// The low two bits of a state: what the unit's radio does.
enum class Activity : std::uint8_t { Idle = 0, InUse = 2, Offline = 3 };
inline constexpr std::uint8_t kRxActive = 1;
inline constexpr std::uint8_t kGpsUnfix = 4;

class Fleet
{
public:
    enum class Kind { Driving, Parked, NoPositionZero, NoPositionBlank };

    Fleet(const RoadNetwork &network, std::uint32_t seed, double timeLapse);

    // Moves the units and lets their states drift, for seconds of wall-clock time.
    void advance(double seconds);

    // The unit whose audio is being sent (state "RX active"), or none.
    void setTalker(std::optional<int> unit) { m_talker = unit; }
    std::optional<int> talker() const { return m_talker; }
    // Picks a unit to talk next: never an offline one.
    int chooseTalker();

    Kind kind(int unit) const { return m_units[unit].kind; }
    std::optional<GeoPoint> position(int unit) const;
    std::string entry(int unit) const;

    // State 0-7: the activity (or 1 while talking), plus 4 without a GPS fix.
    std::uint8_t state(int unit) const;
    // The 24-bit state word of a unit group: unit 8g in bits 23-21 down to 8g+7 in bits 2-0.
    std::uint32_t stateWord(int group) const;

private:
    struct Unit
    {
        Kind kind = Kind::Driving;
        std::optional<RoadWalker> walker;
        GeoPoint parkedAt;
        double speed = 0; // metres per second, real time
        Activity activity = Activity::InUse;
        bool gpsFix = true;
    };

    void driftState(Unit &unit, double seconds);
    bool chance(double perSecond, double seconds);

    std::mt19937 m_rng;
    double m_timeLapse;
    std::array<Unit, kUnits> m_units;
    std::optional<int> m_talker;
    int m_talkCount = 0;
};

} // namespace kestrovin::demo
