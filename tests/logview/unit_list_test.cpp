/*
 * Checks parseUnitList against tables of inputs. Accepted text must give the unit numbers sorted,
 * without repeats and with no problem. Refused text must name the kind of problem and the
 * offending piece, and leave the unit list empty.
 */
#include "logview/unit_list.h"

#include <gtest/gtest.h>

using kestrovin::logview::parseUnitList;
using kestrovin::logview::UnitListProblem;

namespace {

TEST(UnitList, ReadsNumbersAndRangesAscendingWithoutRepeats)
{
    struct Case
    {
        const char *text;
        std::vector<int> units;
    };
    // Commas and spaces both separate items, and spaces may stand around a range's dash. Leading
    // zeros are read as decimal, so "007" is 7.
    const Case cases[] = {
        {"", {}},
        {" ,  ", {}},
        {"7", {7}},
        {"3, 7-9", {3, 7, 8, 9}},
        {"9 7 8", {7, 8, 9}},
        {"7 - 9,8", {7, 8, 9}},
        {"1-24",
         [] {
             std::vector<int> all;
             for (int u = 1; u <= 24; ++u)
                 all.push_back(u);
             return all;
         }()},
        {"5-5", {5}},
        {"007", {7}},
    };
    for (const Case &c : cases) {
        const auto list = parseUnitList(c.text);
        EXPECT_EQ(list.problem, UnitListProblem::None) << c.text;
        EXPECT_EQ(list.units, c.units) << c.text;
    }
}

TEST(UnitList, RefusesWhatIsNotAUnitAndSaysWhichPiece)
{
    struct Case
    {
        const char *text;
        UnitListProblem problem;
        std::string item;
        int unit;
    };
    // Units run from 1 to 24. For a value out of range, unit holds the number, or 25 when it does
    // not fit. For a range, it holds the end past 24. A leading dash has no start, so "-3" is not
    // a number.
    const Case cases[] = {
        {"0", UnitListProblem::NoSuchUnit, "0", 0},
        {"3, 25", UnitListProblem::NoSuchUnit, "25", 25},
        {"99999999999", UnitListProblem::NoSuchUnit, "99999999999", 25},
        {"20-30", UnitListProblem::NoSuchUnit, "20-30", 30},
        {"9-7", UnitListProblem::Backwards, "9-7", 0},
        {"7-", UnitListProblem::RangeWithoutEnd, "7-", 0},
        {"-3", UnitListProblem::NotANumber, "-3", 0},
        {"7a", UnitListProblem::NotANumber, "7a", 0},
        {"3, seven", UnitListProblem::NotANumber, "seven", 0},
        {"3;4", UnitListProblem::NotANumber, "3;4", 0},
    };
    for (const Case &c : cases) {
        const auto list = parseUnitList(c.text);
        EXPECT_EQ(list.problem, c.problem) << c.text;
        EXPECT_EQ(list.item, c.item) << c.text;
        // unit is only meaningful for NoSuchUnit, so only there is it compared.
        if (c.problem == UnitListProblem::NoSuchUnit) {
            EXPECT_EQ(list.unit, c.unit) << c.text;
        }
        EXPECT_TRUE(list.units.empty()) << c.text;
    }
}

} // namespace
