#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The UDP wire format between the viewer and the unit server. Datagrams are byte strings;
// offsets are 0-based.
namespace kestrovin::wire {

inline constexpr std::uint16_t kServerPort = 5902;
inline constexpr char kPollByte = static_cast<char>(0xAA);
inline constexpr int kUnitCount = 24;
inline constexpr int kUnitsPerGroup = 8;

inline constexpr char kUnitListMarker = 'U';
inline constexpr std::size_t kUnitListLength = 1 + kUnitCount * 24; // 577
inline constexpr std::size_t kUnitEntryLength = 24;
inline constexpr std::size_t kAudioFrameLength = 260;
inline constexpr std::size_t kMinimumShortLength = 4; // port messages and state frames
inline constexpr int kPortMessageFirstByte = 53;      // '5'
inline constexpr int kDelayFlag = 64;                 // status byte >= 64 carries a delay
inline constexpr int kDelayUnitMs = 25;
inline constexpr int kRedirectLow = 5950;
inline constexpr int kRedirectHigh = 5999;

enum class DatagramKind { Dropped, UnitList, AudioFrame, PortMessage, StateFrame };

// Classifies a datagram in the order the dispatcher tests for its kinds.
DatagramKind classify(std::string_view datagram);

// Unit entry i of a unit list (24 bytes from offset 1 + 24 i).
std::string_view unitEntry(std::string_view unitList, int unit);

// Delay carried by a status byte (0-191, in 25 ms units), if it carries one.
std::optional<std::int16_t> delayOf(std::uint8_t statusByte);

// The unit group (0-2) a status byte selects, once a delay has been taken off.
int unitGroupOf(std::uint8_t statusByte);

// Replaces the eight states of the unit group selected by the status byte from the
// big-endian 24-bit state word in bytes 1-3 of an audio or state frame.
void applyStateWord(std::array<std::int16_t, kUnitCount> &unitState, std::string_view frame);

// The port a port message announces, rounded half to even; nullopt when the number does not
// fit a 16-bit signed value (the old value then stays).
std::optional<std::int16_t> portOf(std::string_view portMessage);

// Whether the timer acts on an announced port.
constexpr bool isRedirectPort(int port)
{
    return port > kRedirectLow - 1 && port < kRedirectHigh + 1;
}

} // namespace kestrovin::wire
