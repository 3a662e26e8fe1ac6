#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrovin::logview {

// What is wrong with a typed unit list; the window words it for the user.
enum class UnitListProblem {
    None,
    NotANumber,      // `item` is not a unit number or range
    RangeWithoutEnd, // `item` ends in "-"
    NoSuchUnit,      // `unit` is outside 1-24
    Backwards,       // `item` is a range from a higher to a lower number
};

struct UnitList
{
    std::vector<int> units; // ascending, without repeats; empty: every unit
    UnitListProblem problem = UnitListProblem::None;
    std::string item; // the offending piece of text
    int unit = 0;
};

// Reads the units an operator types into the shift log's unit filter: numbers 1-24 and
// ranges, separated by commas or blanks ("3, 7-9"). Qt-free.
UnitList parseUnitList(std::string_view text);

} // namespace kestrovin::logview
