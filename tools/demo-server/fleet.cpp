/*
 * Simulates the 24 units from one seeded mt19937. The constructor places each unit on a random
 * motorway line with a random speed and direction, then turns fixed indices into parked or
 * position-less units. advance lets states drift by per-second chances and moves walkers by
 * time-lapsed distance. chooseTalker, state and stateWord turn the result into what the wire
 * format reports. All randomness draws from m_rng in a fixed order, so a given seed and call
 * sequence repeat exactly.
 */
#include "tools/demo-server/fleet.h"

#include "tools/demo-server/unit_entry_text.h"

#include <cmath>

namespace kestrovin::demo {
namespace {

// Converts km/h to metres per second: 80 km/h is about 22.2 m/s.
constexpr double kKmh = 1000.0 / 3600.0;
constexpr double kMinSpeed = 80 * kKmh;
constexpr double kMaxSpeed = 130 * kKmh;

// Units by index. Spread over the three groups so that every state word shows a mix.
constexpr std::array kParked = {3, 10, 14, 21, 23};
constexpr int kNoPositionZero = 7;   // reports latitude and longitude 0
constexpr int kNoPositionBlank = 19; // reports a blank entry
constexpr int kInGarage = 10;        // parked without a GPS fix

// Chances per second of the state changes.
constexpr double kLoseFix = 0.015;
constexpr double kRegainFix = 0.2;
constexpr double kGoIdle = 0.02;
constexpr double kGoInUse = 0.1;
constexpr double kGoOffline = 0.005;
constexpr double kComeBack = 0.08;
constexpr double kParkedToggle = 0.04;

} // namespace

Fleet::Fleet(const RoadNetwork &network, std::uint32_t seed, double timeLapse)
    : m_rng(seed), m_timeLapse(timeLapse)
{
    std::uniform_real_distribution<double> speed(kMinSpeed, kMaxSpeed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Every unit, parked ones too, draws line, offset, direction and speed, in that order;
    // changing the order or count of draws changes every position for a seed.
    for (int i = 0; i < kUnits; ++i) {
        Unit &u = m_units[i];
        const std::size_t line = network.randomLine(m_rng);
        const double along = unit(m_rng) * network.lineLength(line);
        u.walker.emplace(network, line, along, unit(m_rng) < 0.5);
        u.speed = speed(m_rng);
    }
    for (const int i : kParked) {
        Unit &u = m_units[i];
        u.kind = Kind::Parked;
        u.parkedAt = u.walker->position();
        u.walker.reset();
        // Odd indices start offline, even ones idle: 3, 21 and 23 offline, 10 and 14 idle.
        u.activity = i % 2 ? Activity::Offline : Activity::Idle;
    }
    m_units[kNoPositionZero].kind = Kind::NoPositionZero;
    m_units[kNoPositionBlank].kind = Kind::NoPositionBlank;
    m_units[kNoPositionBlank].activity = Activity::Offline;
    // Neither position-less unit keeps a walker, so advance never moves them, and they start
    // without a fix.
    for (const int i : {kNoPositionZero, kNoPositionBlank}) {
        m_units[i].walker.reset();
        m_units[i].gpsFix = false;
    }
    // One parked unit stands in a covered garage: it never gets a fix ("GPS unfix" alone).
    m_units[kInGarage].gpsFix = false;
    m_units[kInGarage].activity = Activity::Idle;
}

bool Fleet::chance(double perSecond, double seconds)
{
    // The chance over an interval is rate times length: kLoseFix over 1 s is 0.015; a product of 1
    // or more always fires.
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < perSecond * seconds;
}

void Fleet::driftState(Unit &u, double seconds)
{
    // Position-less units only toggle between offline and in use and never touch gpsFix.
    if (u.kind == Kind::NoPositionZero || u.kind == Kind::NoPositionBlank) {
        if (chance(kParkedToggle, seconds))
            u.activity = u.activity == Activity::Offline ? Activity::InUse : Activity::Offline;
        return;
    }
    // The garage unit returns before any change, so its fix and activity stay as the constructor
    // set them.
    if (&u == &m_units[kInGarage])
        return;
    if (u.gpsFix ? chance(kLoseFix, seconds) : chance(kRegainFix, seconds))
        u.gpsFix = !u.gpsFix;
    if (u.kind == Kind::Parked) {
        if (chance(kParkedToggle, seconds))
            u.activity = u.activity == Activity::Idle ? Activity::Offline : Activity::Idle;
        return;
    }
    switch (u.activity) {
    case Activity::InUse:
        // Idle is tried first; offline is tried only if idle did not fire.
        if (chance(kGoIdle, seconds))
            u.activity = Activity::Idle;
        else if (chance(kGoOffline, seconds))
            u.activity = Activity::Offline;
        break;
    case Activity::Idle:
        if (chance(kGoInUse, seconds))
            u.activity = Activity::InUse;
        break;
    case Activity::Offline:
        if (chance(kComeBack, seconds))
            u.activity = Activity::InUse;
        break;
    }
}

void Fleet::advance(double seconds)
{
    for (int i = 0; i < kUnits; ++i) {
        Unit &u = m_units[i];
        // A unit that is talking keeps its state until the spurt ends.
        if (m_talker != i)
            driftState(u, seconds);
        // Distance is real speed times seconds times the lapse: 100 km/h for 1 s at lapse 30 is
        // about 833 m.
        if (u.walker)
            u.walker->advance(u.speed * seconds * m_timeLapse, m_rng);
    }
}

int Fleet::chooseTalker()
{
    // The second spurt comes from a unit without a position, so that state 5 shows early.
    if (m_talkCount++ == 1 && m_units[kNoPositionZero].activity != Activity::Offline)
        return kNoPositionZero;
    std::uniform_int_distribution<int> pick(0, kUnits - 1);
    // Up to 100 random draws for a unit that is not offline; if all of them miss, it falls back to
    // unit 0.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int i = pick(m_rng);
        if (m_units[i].activity != Activity::Offline)
            return i;
    }
    return 0;
}

std::optional<GeoPoint> Fleet::position(int unit) const
{
    const Unit &u = m_units[unit];
    switch (u.kind) {
    case Kind::Driving:
        return u.walker->position();
    case Kind::Parked:
        return u.parkedAt;
    default:
        return std::nullopt;
    }
}

std::string Fleet::entry(int unit) const
{
    if (m_units[unit].kind == Kind::NoPositionBlank)
        return unitEntryBlank();
    const auto at = position(unit);
    return at ? unitEntryAt(at->lat, at->lon) : unitEntryZero();
}

std::uint8_t Fleet::state(int unit) const
{
    const Unit &u = m_units[unit];
    // Talking replaces the activity bits with 1; a talker without a fix reports 1|4 = 5, as the
    // no-position unit does.
    const std::uint8_t low = m_talker == unit ? kRxActive : static_cast<std::uint8_t>(u.activity);
    return static_cast<std::uint8_t>(low | (u.gpsFix ? 0 : kGpsUnfix));
}

std::uint32_t Fleet::stateWord(int group) const
{
    std::uint32_t word = 0;
    // Each unit shifts in 3 bits, the first unit ending highest: unit 8g alone at state 5 with the
    // rest 0 gives 5<<21 = 0xA00000.
    for (int k = 0; k < kGroupSize; ++k)
        word = word << 3 | state(group * kGroupSize + k);
    return word;
}

} // namespace kestrovin::demo
