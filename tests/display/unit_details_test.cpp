/*
 * Tests what the map shows when the pointer rests on a unit: state names, position text in degrees
 * and minutes, age text, the change clock, hit testing of markers, and the tooltip that joins
 * them. The change clock stamps when each unit's entry or state last changed. Fleet holds the
 * calibration, the 24 entries, the states and the clock. Its view passes the addresses of the
 * calibration and the clock into a UnitsOnMap, so a view must not outlive its Fleet.
 */
#include "display/unit_details.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace kestrovin;
using namespace kestrovin::details;

namespace {

// A unit entry: latitude in characters 1-9 and longitude in characters 13-22.
std::string entry(const std::string &latitude, const std::string &longitude)
{
    // Unlike the projection test's helper, this one does not cut the result, so a longer longitude
    // makes a longer entry.
    std::string text(24, ' ');
    text.replace(0, latitude.size(), latitude);
    text.replace(12, longitude.size(), longitude);
    return text;
}

struct Fleet
{
    map::Calibration calibration = map::calibrate();
    std::array<std::string, 24> entries;
    std::array<std::int16_t, 24> states{};
    UnitChangeClock changes;

    // All-NUL entries stand for units with no entry yet, and such units get no position.
    Fleet() { entries.fill(std::string(24, '\0')); }

    UnitsOnMap view(std::int64_t nowMs) const
    {
        return {&calibration, entries, states, &changes, nowMs};
    }

    // The marker centre in pixels of the map's client area.
    std::pair<double, double> pixelsOf(int unit) const
    {
        // Callers ask only for units whose entry has a position.
        const auto at = map::unitPosition(calibration, entries[unit]);
        return {at->x * map::kPixelsPerUnitX, at->y * map::kPixelsPerUnitY};
    }
};

} // namespace

TEST(UnitDetails, StateNames)
{
    // States 4 to 7 put "GPS unfix" before the name of the state 4 lower. State 4 shows "GPS
    // unfix" alone because its lower state is Idle.
    const char *expected[] = {"Idle",
                              "RX active",
                              "In use",
                              "Offline",
                              "GPS unfix",
                              "GPS unfix, RX active",
                              "GPS unfix, In use",
                              "GPS unfix, Offline"};
    for (int state = 0; state < 8; ++state)
        EXPECT_EQ(stateName(state), expected[state]) << state;
}

TEST(UnitDetails, PositionInDegreesAndMinutes)
{
    const struct
    {
        // In 5212.5, the part 12.5 is 0.125 of a degree, or 7.50 minutes. In 612.25, the part
        // 0.1225 of a degree is 7.35 minutes.
        double lat, lon; // hundredths of a degree
        const char *text;
    } cases[] = {
        {5300, 550, "53\u00B000.00\u2032 N 5\u00B030.00\u2032 E"},
        {5212.5, 612.25, "52\u00B007.50\u2032 N 6\u00B007.35\u2032 E"},
        // Minutes that round up to 60 carry into the degrees.
        {5299.99999, 599.99999, "53\u00B000.00\u2032 N 6\u00B000.00\u2032 E"},
        {-3350, -25, "33\u00B030.00\u2032 S 0\u00B015.00\u2032 W"},
        {0, 0, "0\u00B000.00\u2032 N 0\u00B000.00\u2032 E"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(positionText(c.lat, c.lon), c.text) << c.lat << " " << c.lon;
}

TEST(UnitDetails, AgeText)
{
    const struct
    {
        std::int64_t ms;
        // Below a minute, whole seconds are shown, cut down rather than rounded. 90,061,000 ms is
        // 25 h 1 min 1 s: the hours do not roll into days and the seconds are dropped. A negative
        // age shows as 0 s.
        const char *text;
    } cases[] = {
        {0, "0 s"},
        {999, "0 s"},
        {59'999, "59 s"},
        {60'000, "1 min 00 s"},
        {3'599'000, "59 min 59 s"},
        {3'600'000, "1 h 00 min"},
        {90'061'000, "25 h 01 min"},
        {-5, "0 s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ageText(c.ms), c.text) << c.ms;
}

TEST(UnitChangeClock, NotesEntryAndStateChangesOnly)
{
    Fleet fleet;
    UnitChangeClock &clock = fleet.changes;
    // Before the first note there is nothing to compare against, so no unit has a time.
    EXPECT_FALSE(clock.lastChange(0));
    // The first note stamps every unit.
    clock.note(fleet.entries, fleet.states, 1000);
    EXPECT_EQ(clock.lastChange(0), 1000);

    fleet.entries[1] = entry("5300.0000", "00600.0000");
    fleet.states[2] = 3;
    clock.note(fleet.entries, fleet.states, 2000);
    EXPECT_EQ(clock.lastChange(0), 1000); // unchanged
    EXPECT_EQ(clock.lastChange(1), 2000); // new entry
    EXPECT_EQ(clock.lastChange(2), 2000); // new state

    clock.note(fleet.entries, fleet.states, 3000); // the same again: nothing changed
    EXPECT_EQ(clock.lastChange(1), 2000);
    fleet.states[1] = 1;
    clock.note(fleet.entries, fleet.states, 4000);
    EXPECT_EQ(clock.lastChange(1), 4000);
    // Unit 24 lies past the 24 units, so it has no time.
    EXPECT_FALSE(clock.lastChange(24));
}

TEST(UnitDetails, FindsEveryMarkerUnderThePoint)
{
    Fleet fleet;
    fleet.entries[0] = entry("5300.0000", "00600.0000");
    fleet.entries[5] = entry("5300.0000", "00601.0000"); // overlaps unit 0
    fleet.entries[9] = entry("5230.0000", "00630.0000"); // apart
    fleet.entries[3] = entry("5300.0000", "0");          // no position
    fleet.entries[7] = "";                               // no entry at all
    const UnitsOnMap view = fleet.view(0);
    const auto [x0, y0] = fleet.pixelsOf(0);
    const auto [x5, y5] = fleet.pixelsOf(5);
    const auto [x9, y9] = fleet.pixelsOf(9);
    // This is the hit distance from a marker centre the test assumes: 18 map units in pixels plus
    // 1.5 pixels. The rim cases below sit 0.1 pixel inside or outside it.
    const double reach = 18 * map::kPixelsPerUnitX + 1.5;

    const struct
    {
        const char *what;
        double x, y;
        std::vector<int> units;
    } cases[] = {
        {"centre of unit 0", x0, y0, {0, 5}}, // unit 5 is 1' east: about 4 pixels
        {"west rim of unit 0", x0 - reach + 0.1, y0, {0}},
        {"just outside unit 0", x0 - reach - 0.1, y0, {}},
        {"east side of unit 5", x5 + reach - 0.5, y5, {5}},
        {"ring of unit 9", x9, y9 + 16, {9}},
        {"nowhere", 5, 5, {}},
    };
    // Units come back in index order, and those without a position are never hit.
    for (const auto &c : cases)
        EXPECT_EQ(unitsAt(view, c.x, c.y), c.units) << c.what;
}

TEST(UnitDetails, TooltipListsEachUnitWithStatePositionAndAge)
{
    Fleet fleet;
    // The first note, taken while every entry is empty, gives the later notes something to compare
    // with.
    fleet.changes.note(fleet.entries, fleet.states, 0);
    fleet.entries[0] = entry("5300.0000", "00530.0000");
    fleet.entries[5] = entry("5212.3000", "00601.0000");
    fleet.states[5] = 6;
    fleet.changes.note(fleet.entries, fleet.states, 10'000);
    fleet.states[0] = 1;
    fleet.changes.note(fleet.entries, fleet.states, 70'000);

    // At 75,500 ms, unit 0 changed 5.5 s ago and shows "5 s"; unit 5 changed 65.5 s ago and shows
    // "1 min 05 s". Units are shown numbered one above their index.
    EXPECT_EQ(tooltipText(fleet.view(75'500), {0, 5}),
              "Unit 1: RX active\n53\u00B000.00\u2032 N 5\u00B030.00\u2032 E\nchanged 5 s ago\n\n"
              "Unit 6: GPS unfix, In use\n52\u00B012.30\u2032 N 6\u00B001.00\u2032 E\n"
              "changed 1 min 05 s ago");
    EXPECT_EQ(tooltipText(fleet.view(0), {}), "");

    // The operator's names, where there are some, follow the number.
    UnitNames names;
    // Names are keyed by the shown number, so 6 is index 5.
    names.set(6, "Fire 3");
    UnitsOnMap named = fleet.view(75'500);
    named.names = &names;
    EXPECT_EQ(tooltipText(named, {0, 5}).substr(0, 18), "Unit 1: RX active\n");
    EXPECT_NE(tooltipText(named, {5}).find("Unit 6 (Fire 3): GPS unfix, In use\n"),
              std::string::npos);
}
