/*
 * Tests the map projection: the calibration taken from the corner constants, the conversion of
 * degree-minute values into hundredths of a degree, and unitPosition. unitPosition reads a unit
 * entry's latitude and longitude fields and gives a position in map units, or nothing when the
 * entry has no usable longitude. The local entry helper builds those entries. The tests then check
 * the corners, a worked example, the entries that are rejected, and how entries of any length are
 * read one field at a time.
 */
#include "display/projection.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrovin::map;

namespace {

std::string entry(const std::string &latitude, const std::string &longitude)
{
    // The text starts as 24 blanks, so any field that is not given, or is shorter than its slot,
    // reads as blank.
    std::string text(24, ' ');
    text.replace(0, latitude.size(), latitude);
    text.replace(12, longitude.size(), longitude);
    // A replace can grow the string when the longitude runs past character 24. The cut keeps every
    // entry exactly 24 characters long.
    return text.substr(0, 24);
}

TEST(Projection, CalibrationFromTheCornerConstants)
{
    const Calibration c = calibrate();
    EXPECT_NEAR(c.MapWest, 461.56333333333333, 1e-9);
    EXPECT_NEAR(c.MapNorth, 5355.4183333333333, 1e-9);
    EXPECT_NEAR(c.MapEast, 735.56666666666666, 1e-9);
    EXPECT_NEAR(c.MapSouth, 5182.4733333333333, 1e-9);
    EXPECT_NEAR(c.DegPerPixelX, 0.44553387533875, 1e-13);
    // DegPerPixelY is negative, so y grows as latitude falls; latitude 0 lands far below the map.
    EXPECT_NEAR(c.DegPerPixelY, -0.26980499219968, 1e-13);
}

TEST(Projection, DegreeMinutesToHundredths)
{
    EXPECT_DOUBLE_EQ(*degreeMinutesToHundredths(5300.0), 5300.0);
    // 5330 is 53 degrees 30 minutes, and 30 minutes are half a degree, so the result is 5350.
    EXPECT_DOUBLE_EQ(*degreeMinutesToHundredths(5330.0), 5350.0);
    // The sign carries over the whole value: -130 is minus 1 degree 30 minutes, which gives -150.
    EXPECT_DOUBLE_EQ(*degreeMinutesToHundredths(-130.0), -150.0);
    // 49.5 rounds to 50 before the degrees are taken; 50.5 rounds to 50 as well.
    EXPECT_NEAR(*degreeMinutesToHundredths(149.5), 182.5, 1e-9);
    // The rounding only picks the degree. Here 150.5 rounds to 150, so the degree is 1, and the
    // remaining 50.5 minutes give 50.5 / 60 * 100 ≈ 84.17.
    EXPECT_NEAR(*degreeMinutesToHundredths(150.5), 184.1666666, 1e-6);
    // 2147483647.5 rounds to 2147483648, which is past the 32-bit range, so there is no result.
    // -2147483648 is the lowest 32-bit value and is still taken.
    EXPECT_EQ(degreeMinutesToHundredths(2147483647.5), std::nullopt);
    EXPECT_EQ(degreeMinutesToHundredths(-2147483649.0), std::nullopt);
    EXPECT_TRUE(degreeMinutesToHundredths(-2147483648.0).has_value());
}

TEST(Projection, CornersAndAWorkedExample)
{
    const Calibration c = calibrate();
    const auto northWest = unitPosition(c, entry("5333.251", "436.938"));
    ASSERT_TRUE(northWest);
    EXPECT_NEAR(northWest->x, 0, 1e-4);
    EXPECT_NEAR(northWest->y, 0, 1e-4);
    const auto southEast = unitPosition(c, entry("5149.484", "721.34"));
    ASSERT_TRUE(southEast);
    EXPECT_NEAR(southEast->x, 615, 1e-3);
    EXPECT_NEAR(southEast->y, 641, 1e-3);
    // Leading zeros in the longitude change nothing.
    const auto example = unitPosition(c, entry("5300.0000", "00600.0000"));
    ASSERT_TRUE(example);
    EXPECT_FLOAT_EQ(example->x, 310.72086f);
    EXPECT_FLOAT_EQ(example->y, 205.40144f);
}

TEST(Projection, LatitudeZeroLandsFarBelowTheMap)
{
    const auto p = unitPosition(calibrate(), entry("0", "600"));
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->y, 19849, 1);
}

TEST(Projection, UnitsWithoutAUsableLongitudeGetNoMarker)
{
    const Calibration c = calibrate();
    // A blank, zero, non-numeric, sign-only or overflowing longitude gives no position.
    const std::string cases[] = {
        std::string(24, '\0'),       std::string(24, ' '), entry("5300", "0"),
        entry("5300", "0000.0000"),  entry("5300", "abc"), entry("5300", "-"),
        entry("5300", "9999999999"), // beyond a 32-bit integer
        entry("5300", "1e99999"),
    };
    for (const auto &text : cases)
        EXPECT_EQ(unitPosition(c, text), std::nullopt) << '"' << text << '"';
    // Only the longitude decides: a blank latitude reads as 0 and is drawn far away.
    EXPECT_TRUE(unitPosition(c, entry("", "600")).has_value());
    // The latitude field ends at character 9: text in 10-12 is not read.
    const auto clipped = unitPosition(c, entry("5300.00009", "600"));
    ASSERT_TRUE(clipped);
    EXPECT_FLOAT_EQ(clipped->y, unitPosition(c, entry("5300.0000", "600"))->y);
}

// The window passes 24-character entries, but any text is taken: a field reads as much of
// itself as the text holds, and characters past 22 are not read.
TEST(Projection, UnitEntriesOfAnyLengthAreReadFieldByField)
{
    const Calibration c = calibrate();
    const std::string full = entry("5300.0000", "00600.0000");
    const auto expected = unitPosition(c, full);
    ASSERT_TRUE(expected);
    // None of these reaches character 13, so there is no longitude to read.
    const std::string noPosition[] = {"", "5", full.substr(0, 9), full.substr(0, 12)};
    for (const auto &text : noPosition)
        EXPECT_EQ(unitPosition(c, text), std::nullopt) << '"' << text << '"';

    // 17 characters hold "00600", which reads as the same 600.
    const std::string sameAsFull[] = {full.substr(0, 17), full.substr(0, 22), full + "12345678",
                                      full.substr(0, 22) + "99"};
    for (const auto &text : sameAsFull) {
        const auto p = unitPosition(c, text);
        ASSERT_TRUE(p) << '"' << text << '"';
        EXPECT_EQ(p->x, expected->x) << '"' << text << '"';
        EXPECT_EQ(p->y, expected->y) << '"' << text << '"';
    }
    // A longitude cut short reads what is there: "006" is 0 degrees 6 minutes.
    const auto cut = unitPosition(c, full.substr(0, 15));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->x, unitPosition(c, entry("5300.0000", "6"))->x);
    EXPECT_EQ(cut->y, expected->y);
}

} // namespace
