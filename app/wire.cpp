/*
 * Sorts datagrams by first byte and length, then reads their parts: a unit list's entries, a
 * status byte's delay and unit group, a frame's packed unit states and a port message's number.
 * The functions keep no state; applyStateWord writes only into the caller's array.
 */
#include "app/wire.h"

#include "base/number_reader.h"

namespace kestrovin::wire {

DatagramKind classify(std::string_view datagram)
{
    if (datagram.empty())
        return DatagramKind::Dropped;
    // A 'U' datagram of any other length is dropped, never tried as another kind.
    if (datagram.front() == kUnitListMarker)
        return datagram.size() == kUnitListLength ? DatagramKind::UnitList : DatagramKind::Dropped;
    // Length is tested before the first byte, so a 260-byte datagram starting with '5' is still an
    // audio frame.
    if (datagram.size() == kAudioFrameLength)
        return DatagramKind::AudioFrame;
    if (datagram.size() < kMinimumShortLength)
        return DatagramKind::Dropped;
    return static_cast<std::uint8_t>(datagram.front()) >= kPortMessageFirstByte
               ? DatagramKind::PortMessage
               : DatagramKind::StateFrame;
}

std::string_view unitEntry(std::string_view unitList, int unit)
{
    return unitList.substr(1 + kUnitEntryLength * static_cast<std::size_t>(unit), kUnitEntryLength);
}

std::optional<std::int16_t> delayOf(std::uint8_t statusByte)
{
    if (statusByte < kDelayFlag)
        return std::nullopt;
    return static_cast<std::int16_t>(statusByte - kDelayFlag);
}

int unitGroupOf(std::uint8_t statusByte)
{
    const int c = statusByte >= kDelayFlag ? statusByte - kDelayFlag : statusByte;
    // Example: status 70 gives 70 - 64 = 6, group 0; status 65 gives 1, group 1.
    return c % 3;
}

void applyStateWord(std::array<std::int16_t, kUnitCount> &unitState, std::string_view frame)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(frame[i]));
    };
    std::uint32_t word = byte(1) << 16 | byte(2) << 8 | byte(3);
    const int first = kUnitsPerGroup * unitGroupOf(static_cast<std::uint8_t>(frame[0]));
    // Filled from the last unit back: word 0x000007 sets unit first + 7 to 7 and the other seven
    // to 0.
    for (int k = kUnitsPerGroup - 1; k >= 0; --k) {
        unitState[first + k] = static_cast<std::int16_t>(word & 7);
        word >>= 3;
    }
}

std::optional<std::int16_t> portOf(std::string_view portMessage)
{
    const double port = roundHalfEven(readNumber(portMessage));
    // Written negated so that a NaN also fails the test and gives nullopt.
    if (!(port >= -32768.0 && port <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(port);
}

} // namespace kestrovin::wire
