/*
 * Checks readNumber, which reads the number at the start of a text and gives 0 where none is
 * found, and roundHalfEven, which rounds halves to the even neighbour. The cases show that blanks,
 * tabs and newlines are skipped even between digits. A carriage return, NUL, comma or second sign
 * ends the number or leaves none. The rounding must give the same results under all four standard
 * floating-point rounding modes.
 */
#include "base/number_reader.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

using namespace kestrovin;

namespace {

struct NumberCase
{
    std::string text;
    double value;
};

TEST(NumberReader, ReadsLeadingNumber)
{
    // A partial exponent such as 5e or 5e+ is dropped and the mantissa is kept. 0x10 reads only
    // the leading 0.
    const NumberCase cases[] = {
        {"5950", 5950},
        {"6000", 6000},
        {"70000", 70000},
        {"5abc", 5},
        {"", 0},
        {"abc", 0},
        {std::string(9, '\0'), 0},
        {std::string("12\0 34", 6), 12},
        {"  5 9\t5\n0", 5950},
        {"5300.0000", 5300},
        {"00600.0000", 600},
        {"-12.5", -12.5},
        {"+ 7", 7},
        {"1e3", 1000},
        {"1E+2x", 100},
        {"2.5e-1", 0.25},
        {"5e", 5},
        {"5e+", 5},
        {"5.", 5},
        {".5", 0.5},
        {".", 0},
        {"-", 0},
        {"--5", 0},
        {"1,5", 1},
        {"0x10", 0},
        {"\r5", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
    // A number too large gives infinity, and one too small underflows to 0.
    EXPECT_TRUE(std::isinf(readNumber("1e999")));
    EXPECT_EQ(readNumber("1e-999"), 0.0);
}

TEST(NumberReader, RoundsHalvesToEven)
{
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(-1.5), -2);
    EXPECT_EQ(roundHalfEven(-0.5), 0);
    EXPECT_EQ(roundHalfEven(5950.5), 5950);
    EXPECT_EQ(roundHalfEven(5951.5), 5952);
}

struct RoundCase
{
    double value;
    double rounded;
};

// The same results whatever rounding mode the caller left set.
TEST(NumberReader, RoundsHalvesToEvenInEveryRoundingMode)
{
    const double inf = std::numeric_limits<double>::infinity();
    const RoundCase cases[] = {
        {5950.5, 5950},
        {5951.5, 5952},
        {2.5, 2},
        {3.5, 4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {32767.4, 32767},
        {32767.5, 32768},
        {5950.49, 5950},
        {5950.51, 5951},
        {-5950.51, -5951},
        {0.49999999999999994, 0}, // the double just below a half
        {2.5000000000000004, 3},  // just above
        {1.4999999999999998, 1},
        {4503599627370495.5, 4503599627370496}, // a half just below 2^52, where 0.5 is the spacing
        {4503599627370497.0, 4503599627370497},
        {1e300, 1e300},
        {-inf, -inf},
        {0, 0},
    };
    const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    for (const int mode : modes) {
        std::vector<double> results;
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const auto &c : cases)
            results.push_back(roundHalfEven(c.value));
        // Restored before the checks, so the failure messages and later tests run in the default
        // mode.
        std::fesetround(FE_TONEAREST);
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], cases[i].rounded)
                << "mode " << mode << ", value " << std::setprecision(17) << cases[i].value;
    }
    // NaN passes through as NaN.
    EXPECT_TRUE(std::isnan(roundHalfEven(std::nan(""))));
}

} // namespace
