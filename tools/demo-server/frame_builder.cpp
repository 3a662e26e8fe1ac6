/*
 * Builds the datagrams other than audio frames as byte strings: the unit list, the 4-byte state
 * frame and the port message. It also chooses each frame's status byte. StatusByteChooser keeps a
 * delay that drifts within bounds. A status byte either carries that delay or is a plain value
 * whose remainder modulo kGroups is the frame's group.
 */
#include "tools/demo-server/frame_builder.h"

#include "app/wire.h"

#include <algorithm>

namespace kestrovin::demo {
namespace {

// Status bytes tell the unit group by their remainder modulo this.
constexpr int kGroups = 3;
// Largest status byte without delay that is still a state frame (below '5', 53).
constexpr int kLastStatusWithoutDelay = wire::kPortMessageFirstByte - 1;
constexpr double kCarryDelayChance = 0.7;
// A status byte carrying a delay must never read as the unit list's "U".
static_assert(wire::kDelayFlag + StatusByteChooser::kMaxDelay < wire::kUnitListMarker);

} // namespace

std::string unitListDatagram(const std::array<std::string, 24> &entries)
{
    std::string datagram(1, wire::kUnitListMarker);
    for (const auto &entry : entries) {
        // Each entry is truncated or blank-padded to exactly kUnitEntryLength, so the datagram
        // length never depends on the input strings.
        std::string fixed = entry.substr(0, wire::kUnitEntryLength);
        fixed.resize(wire::kUnitEntryLength, ' ');
        datagram += fixed;
    }
    return datagram;
}

std::string stateFrameDatagram(std::uint8_t status, std::uint32_t stateWord)
{
    // Only the low 24 bits of stateWord are sent, most significant first; status 7 with 0x123456
    // gives bytes 7, 0x12, 0x34, 0x56.
    return {static_cast<char>(status), static_cast<char>(stateWord >> 16 & 0xFF),
            static_cast<char>(stateWord >> 8 & 0xFF), static_cast<char>(stateWord & 0xFF)};
}

std::string portMessageDatagram(std::uint16_t port)
{
    return std::to_string(port);
}

void StatusByteChooser::driftDelay()
{
    const int step = std::uniform_int_distribution<int>(-2, 2)(m_rng);
    // A step of -2..2, clamped: 11 + 2 gives 12, not 13.
    m_delay = std::clamp(m_delay + step, kMinDelay, kMaxDelay);
}

std::uint8_t StatusByteChooser::withoutDelay(int group)
{
    // Largest multiplier k with group + 3k still a state frame; for group 2 that is (52 - 2) / 3 =
    // 16, so the byte is at most 50.
    const int most = (kLastStatusWithoutDelay - group) / kGroups;
    return static_cast<std::uint8_t>(group +
                                     kGroups * std::uniform_int_distribution<int>(0, most)(m_rng));
}

std::uint8_t StatusByteChooser::forAudioFrame(int group)
{
    // Only the group matching delay modulo 3 can carry the delay, and then only 70 % of the time.
    if (m_delay % kGroups == group &&
        std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < kCarryDelayChance)
        return static_cast<std::uint8_t>(wire::kDelayFlag + m_delay);
    return withoutDelay(group);
}

std::uint8_t StatusByteChooser::forStateFrame(int group)
{
    return withoutDelay(group);
}

} // namespace kestrovin::demo
