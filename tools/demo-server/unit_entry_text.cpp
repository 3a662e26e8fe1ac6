#include "tools/demo-server/unit_entry_text.h"

#include <cmath>
#include <cstdio>

namespace kestrovin::demo {
namespace {

constexpr int kLatitudeWidth = 9;   // characters 1-9
constexpr int kLongitudeStart = 12; // characters 13-22, 0-based
constexpr int kLongitudeWidth = 10;
constexpr long long kTicksPerMinute = 10000; // four decimals of a minute

} // namespace

std::string degreeMinuteText(double degrees, int width)
{
    // Round once, in whole ticks, so that 59.99999' carries into the degrees instead of
    // printing as 60.0000'.
    const long long ticks = std::llround(degrees * 60.0 * kTicksPerMinute);
    const long long wholeDegrees = ticks / (60 * kTicksPerMinute);
    const long long minuteTicks = ticks % (60 * kTicksPerMinute);
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%04lld", width - 7, wholeDegrees,
                  minuteTicks / kTicksPerMinute, minuteTicks % kTicksPerMinute);
    return text;
}

std::string unitEntryAt(double latDegrees, double lonDegrees)
{
    std::string entry(kEntryLength, ' ');
    entry.replace(0, kLatitudeWidth, degreeMinuteText(latDegrees, kLatitudeWidth));
    entry.replace(kLongitudeStart, kLongitudeWidth, degreeMinuteText(lonDegrees, kLongitudeWidth));
    return entry;
}

std::string unitEntryZero()
{
    return unitEntryAt(0.0, 0.0);
}

std::string unitEntryBlank()
{
    return std::string(kEntryLength, ' ');
}

} // namespace kestrovin::demo
