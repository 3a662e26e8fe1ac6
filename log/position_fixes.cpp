/*
 * Packs position fixes into fixed nine-byte records and reads them back, with coordinates rounded
 * to whole millionths of a degree.
 */
#include "log/position_fixes.h"

#include <cmath>
#include <limits>

namespace kestrovin::shiftlog {
namespace {

constexpr std::size_t kFixBytes = 9;
constexpr double kMicrodegrees = 1e6;
constexpr std::int32_t kNoPosition = std::numeric_limits<std::int32_t>::min();

void putLe32(std::string &out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::int32_t le32(std::string_view in, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    // The bytes are assembled as unsigned and the result is reinterpreted as signed, so southern
    // and western coordinates come back negative.
    return static_cast<std::int32_t>(v);
}

std::int32_t toMicrodegrees(double degrees)
{
    // Rounds to the nearest millionth: 12.3456789 degrees becomes 12345679.
    return static_cast<std::int32_t>(std::lround(degrees * kMicrodegrees));
}

} // namespace

std::string packFixes(std::span<const PositionFix> fixes)
{
    std::string out;
    out.reserve(fixes.size() * kFixBytes);
    for (const PositionFix &fix : fixes) {
        out += static_cast<char>(fix.unitNumber);
        // A coordinate outside ±90 latitude or ±180 longitude is stored as no position, just as a
        // missing one is.
        const bool known = fix.position && std::fabs(fix.position->latitude) <= 90 &&
                           std::fabs(fix.position->longitude) <= 180;
        putLe32(out, known ? toMicrodegrees(fix.position->latitude) : kNoPosition);
        putLe32(out, known ? toMicrodegrees(fix.position->longitude) : kNoPosition);
    }
    return out;
}

std::vector<PositionFix> unpackFixes(std::string_view packed)
{
    std::vector<PositionFix> fixes;
    // Only whole records are read: 20 bytes give two fixes, and the last two bytes are dropped.
    for (std::size_t at = 0; at + kFixBytes <= packed.size(); at += kFixBytes) {
        PositionFix fix;
        fix.unitNumber = static_cast<unsigned char>(packed[at]);
        const std::int32_t lat = le32(packed, at + 1);
        const std::int32_t lon = le32(packed, at + 5);
        // Only the latitude is compared with the marker, because packFixes writes the marker into
        // both coordinates or into neither.
        if (lat != kNoPosition)
            fix.position = GeoPosition{lat / kMicrodegrees, lon / kMicrodegrees};
        fixes.push_back(fix);
    }
    return fixes;
}

} // namespace kestrovin::shiftlog
