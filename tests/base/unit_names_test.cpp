/*
 * Checks UnitNames, which keeps an optional name for each fleet unit number. It builds labels such
 * as Unit 7 (Ambulance 12), or just Unit 7 when there is no name. Names are trimmed, control
 * characters become spaces, and names are cut to at most kMaxNameBytes bytes without splitting a
 * UTF-8 character. Numbers outside the fleet are ignored.
 */
#include "base/unit_names.h"

#include <gtest/gtest.h>

using kestrovin::UnitNames;

TEST(UnitNames, LabelsGoByNumberWithTheNameWhereThereIsOne)
{
    UnitNames names;
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(names.label(7), "Unit 7");
    names.set(7, "Ambulance 12");
    names.set(24, "Fire \xC3\x9C"
                  "berlingen"); // UTF-8 stays as it is
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(names.label(7), "Unit 7 (Ambulance 12)");
    EXPECT_EQ(names.label(24), "Unit 24 (Fire \xC3\x9C"
                               "berlingen)");
    EXPECT_EQ(names.label(1), "Unit 1");
    names.set(7, "");
    EXPECT_TRUE(names.name(7).empty());
    EXPECT_EQ(names.label(7), "Unit 7");
}

TEST(UnitNames, NamesAreKeptToOneTidyLine)
{
    // One byte under the limit, so exactly one more byte fits. With yz appended, the y is kept; a
    // two-byte character is dropped whole.
    const std::string longName(UnitNames::kMaxNameBytes - 1, 'x');
    const struct
    {
        const char *what;
        std::string given;
        std::string kept;
    } cases[] = {
        {"spaces around", "  Van 3 \t", "Van 3"},
        {"line breaks and controls", "Van\r\n3\x7F!", "Van  3 !"},
        {"only blanks", " \n ", ""},
        {"cut at the limit", longName + "yz", longName + "y"},
        // A two-byte character across the limit goes whole.
        {"cut before a split character", longName + "\xC3\x9C", longName},
    };
    for (const auto &c : cases) {
        UnitNames names;
        names.set(3, c.given);
        EXPECT_EQ(names.name(3), c.kept) << c.what;
    }
}

TEST(UnitNames, NumbersOutsideTheFleetAreIgnored)
{
    UnitNames names;
    // None of 0, 25 or -1 stores a name, while 24 does in the first test. The label still shows
    // the number given.
    for (const int number : {0, 25, -1}) {
        names.set(number, "Ghost");
        EXPECT_EQ(names.name(number), "") << number;
        EXPECT_EQ(names.label(number), "Unit " + std::to_string(number));
    }
    EXPECT_TRUE(names.empty());
}
