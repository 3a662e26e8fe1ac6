/*
 * Turns the unit tables a map shows into hit tests and tooltip text. placeOf reads a unit's entry
 * string for its map position and its latitude and longitude, and both unitsAt and tooltipText
 * build on it. positionText, stateName and ageText format the parts of each paragraph.
 * UnitChangeClock keeps a copy of each unit's last entry and state, so that note can stamp the
 * time of any difference.
 */
#include "display/unit_details.h"

#include "base/number_reader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrovin::details {
namespace {

constexpr int kGpsUnfixBit = 4;
constexpr const char *kStateNames[] = {"Idle", "RX active", "In use", "Offline", "GPS unfix"};
constexpr std::int64_t kMinutesPerDegree = 60;
// Latitude in characters 1-9, longitude in characters 13-22 of a unit entry.
constexpr std::size_t kLatitudeStart = 0;
constexpr std::size_t kLatitudeLength = 9;
constexpr std::size_t kLongitudeStart = 12;
constexpr std::size_t kLongitudeLength = 10;

// One coordinate: whole degrees, minutes with two decimals, hemisphere letter.
std::string coordinateText(double hundredths, char positive, char negative)
{
    // Hundredths of a degree x 60 = hundredths of a minute.
    const auto total = std::llround(std::fabs(hundredths) * 0.6 * 100);
    // Rounding is done once, on the total in hundredths of a minute, so minutes never round up to
    // 60: 550 hundredths gives 33000, which is 5 degrees and 3000, printed as 5°30.00′.
    const long long degrees = total / (kMinutesPerDegree * 100);
    const long long minuteHundredths = total % (kMinutesPerDegree * 100);
    char text[64];
    // A value that rounds to zero takes the positive letter, so no southern or western zero is
    // printed.
    std::snprintf(text, sizeof text, "%lld\u00B0%02lld.%02lld\u2032 %c", degrees,
                  minuteHundredths / 100, minuteHundredths % 100,
                  hundredths < 0 && total != 0 ? negative : positive);
    return text;
}

struct UnitPlace
{
    double latHundredths;
    double lonHundredths;
    map::MapPoint centre;
};

std::optional<UnitPlace> placeOf(const UnitsOnMap &units, int unit)
{
    // entries is indexed without a check, so the caller must pass an index inside it.
    const std::string_view text(units.entries[unit]);
    // An entry shorter than the longitude's start cannot hold both fields.
    if (text.size() < kLongitudeStart) // no entry yet
        return std::nullopt;
    const auto centre = map::unitPosition(*units.calibration, text);
    if (!centre)
        return std::nullopt;
    // Both coordinates must parse as well; a unit with a map position but an unreadable coordinate
    // is left out.
    const auto lat =
        map::degreeMinutesToHundredths(readNumber(text.substr(kLatitudeStart, kLatitudeLength)));
    const auto lon =
        map::degreeMinutesToHundredths(readNumber(text.substr(kLongitudeStart, kLongitudeLength)));
    if (!lat || !lon)
        return std::nullopt;
    return UnitPlace{*lat, *lon, *centre};
}

} // namespace

std::int64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void UnitChangeClock::note(std::span<const std::string> entries,
                           std::span<const std::int16_t> states, std::int64_t nowMs)
{
    // Only units present in both tables are compared; the store grows but never shrinks, so units
    // beyond a shorter table keep their old times.
    const std::size_t count = std::min(entries.size(), states.size());
    if (m_seen.size() < count)
        m_seen.resize(count);
    for (std::size_t unit = 0; unit < count; ++unit) {
        Seen &seen = m_seen[unit];
        // An empty changedAt means the unit was never noted, which makes the first call stamp
        // every unit.
        if (seen.changedAt && seen.entry == entries[unit] && seen.state == states[unit])
            continue;
        seen.entry = entries[unit];
        seen.state = states[unit];
        seen.changedAt = nowMs;
    }
}

std::optional<std::int64_t> UnitChangeClock::lastChange(int unit) const
{
    // Negative indices and units that were never noted give nullopt.
    if (unit < 0 || static_cast<std::size_t>(unit) >= m_seen.size())
        return std::nullopt;
    return m_seen[unit].changedAt;
}

std::string stateName(int state)
{
    // States 0 to 4 index the names directly, and 5 to 7 are the GPS-unfix bit plus a low state: 6
    // gives "GPS unfix, In use". Any other value gives "State 9" and the like.
    if (state >= 0 && state <= kGpsUnfixBit)
        return kStateNames[state];
    if (state > kGpsUnfixBit && state < 2 * kGpsUnfixBit)
        return std::string(kStateNames[kGpsUnfixBit]) + ", " + kStateNames[state - kGpsUnfixBit];
    return "State " + std::to_string(state);
}

std::string positionText(double latHundredths, double lonHundredths)
{
    return coordinateText(latHundredths, 'N', 'S') + " " + coordinateText(lonHundredths, 'E', 'W');
}

std::string ageText(std::int64_t milliseconds)
{
    // Negative ages count as 0; 3725000 ms is 3725 s, which prints as "1 h 02 min".
    const std::int64_t seconds = std::max<std::int64_t>(milliseconds, 0) / 1000;
    char text[64];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    return text;
}

std::vector<int> unitsAt(const UnitsOnMap &units, double xPixels, double yPixels)
{
    std::vector<int> found;
    // Without a calibration no unit can be placed, so none is found.
    if (!units.calibration)
        return found;
    // The reach is a circle in pixels scaled by the horizontal factor only, while each marker
    // centre is scaled by its own axis's factor.
    const double reach = kMarkerRadiusUnits * units.pixelsPerUnitX + kMarkerHalfPenPixels;
    for (int unit = 0; unit < static_cast<int>(units.entries.size()); ++unit) {
        const auto place = placeOf(units, unit);
        if (!place)
            continue;
        const double dx = xPixels - place->centre.x * units.pixelsPerUnitX;
        const double dy = yPixels - place->centre.y * units.pixelsPerUnitY;
        if (dx * dx + dy * dy <= reach * reach)
            found.push_back(unit);
    }
    return found;
}

std::string tooltipText(const UnitsOnMap &units, const std::vector<int> &indices)
{
    std::string text;
    for (int unit : indices) {
        const auto place = placeOf(units, unit);
        if (!place)
            continue;
        if (!text.empty())
            text += "\n\n";
        // A unit beyond the states table is shown as state 0.
        const int state = unit < static_cast<int>(units.states.size()) ? units.states[unit] : 0;
        const int number = unit + kFirstUnitNumber;
        text += (units.names ? units.names->label(number) : "Unit " + std::to_string(number)) +
                ": " + stateName(state) + "\n";
        text += positionText(place->latHundredths, place->lonHundredths);
        // An age appears only when there is a change clock and it has noted this unit.
        if (units.changes) {
            if (const auto changed = units.changes->lastChange(unit))
                text += "\nchanged " + ageText(units.nowMs - *changed) + " ago";
        }
    }
    return text;
}

} // namespace kestrovin::details
