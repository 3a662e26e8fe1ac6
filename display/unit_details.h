#pragma once

#include "base/unit_names.h"
#include "display/projection.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What the map's tooltip says about the units under the pointer: number, state in the legend's
// words, position in degrees and minutes, and how long ago the unit last changed.
namespace kestrovin::details {

// Unit index 0 is unit number 1 for the operator.
inline constexpr int kFirstUnitNumber = 1;

// A marker covers the disc out to the outer edge of its black rim: radius 18 map units plus
// half of the 3-pixel pen.
inline constexpr double kMarkerRadiusUnits = 18;
inline constexpr double kMarkerHalfPenPixels = 1.5;

// Monotonic milliseconds (steady clock), the time base of UnitChangeClock.
std::int64_t steadyMilliseconds();

// Remembers, per unit, when its entry or its state last took a new value.
class UnitChangeClock
{
public:
    // Compares the tables with what was noted before; units that differ, and every unit on the
    // first call, changed at `nowMs`.
    void note(std::span<const std::string> entries, std::span<const std::int16_t> states,
              std::int64_t nowMs);
    // When the unit last changed; nullopt before the first note.
    std::optional<std::int64_t> lastChange(int unit) const;

private:
    struct Seen
    {
        std::string entry;
        std::int16_t state = 0;
        std::optional<std::int64_t> changedAt;
    };
    std::vector<Seen> m_seen;
};

// "Idle", the legend's names for 1-4, and "GPS unfix" with the low state for 5-7.
std::string stateName(int state);

// Hundredths of a degree as degrees and minutes: "53°00.00′ N 5°30.00′ E" (UTF-8).
std::string positionText(double latHundredths, double lonHundredths);

// An elapsed time in whole seconds: "42 s", "3 min 05 s", "2 h 07 min".
std::string ageText(std::int64_t milliseconds);

// The units the map shows and what is known about them.
struct UnitsOnMap
{
    const map::Calibration *calibration = nullptr;
    std::span<const std::string> entries;
    std::span<const std::int16_t> states;
    const UnitChangeClock *changes = nullptr; // may be null: no ages then
    std::int64_t nowMs = 0;
    double pixelsPerUnitX = map::kPixelsPerUnitX;
    double pixelsPerUnitY = map::kPixelsPerUnitY;
    const UnitNames *names = nullptr; // may be null: units go by number only
};

// Indices of the units whose markers cover a point (pixels of the map's client area), in
// ascending order.
std::vector<int> unitsAt(const UnitsOnMap &units, double xPixels, double yPixels);

// The tooltip for those units: a paragraph each, separated by a blank line. Empty for none.
std::string tooltipText(const UnitsOnMap &units, const std::vector<int> &indices);

} // namespace kestrovin::details
