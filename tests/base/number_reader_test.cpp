#include "base/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kestrovin;

namespace {

struct NumberCase
{
    std::string text;
    double value;
};

TEST(NumberReader, ReadsLeadingNumber)
{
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

} // namespace
