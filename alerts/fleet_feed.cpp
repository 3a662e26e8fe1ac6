/*
 * Turns raw window inputs into changes for the rules and passes on nothing else. The link is
 * reported lost once per watchdog episode while connected, and back on the first datagram after
 * that. A transmission opens with the first audio frame and closes once frames stop for longer
 * than kTransmissionGapMs. Each unit is reported once per transmission, when it first turns RX
 * active. tick must run regularly, since a transmission's end is only noticed there or at the next
 * frame.
 */
#include "alerts/fleet_feed.h"

#include <vector>

namespace kestrovin::alerts {
namespace {

constexpr int kUnitsPerGroup = 8;

} // namespace

void FleetFeed::connectedChanged(bool connected, std::int64_t nowMs)
{
    m_connected = connected;
    m_linkLost = false;
    m_rules.connectedChanged(connected, nowMs);
}

void FleetFeed::datagramArrived(std::int64_t nowMs)
{
    if (!m_linkLost)
        return;
    m_linkLost = false;
    m_rules.linkBack(nowMs);
}

void FleetFeed::watchdogFired(std::int64_t nowMs)
{
    if (!m_connected || m_linkLost)
        return;
    m_linkLost = true;
    m_rules.linkLost(nowMs);
}

void FleetFeed::stateWordApplied(int group, std::span<const std::int16_t> unitStates,
                                 std::int64_t nowMs)
{
    // A group whose eight units do not all lie inside unitStates is ignored; for example, group 2
    // needs at least 24 entries, for units 16 to 23.
    if (group < 0 || group * kUnitsPerGroup + kUnitsPerGroup > static_cast<int>(unitStates.size()))
        return;
    // Only the group the word carried: the other units may hold states aged by the window.
    for (int unit = group * kUnitsPerGroup; unit < (group + 1) * kUnitsPerGroup; ++unit)
        m_rules.stateReported(unit, unitStates[static_cast<std::size_t>(unit)], nowMs);
}

void FleetFeed::audioFrame(std::span<const std::int16_t> unitStates, std::int64_t nowMs)
{
    tick(nowMs); // a gap since the last frame ends the transmission before this one begins
    std::vector<int> began;
    for (int unit = 0; unit < kUnitCount && unit < static_cast<int>(unitStates.size()); ++unit) {
        if (isRxActive(unitStates[static_cast<std::size_t>(unit)]) && !m_talking.test(unit)) {
            m_talking.set(unit);
            began.push_back(unit);
        }
    }
    m_transmitting = true;
    m_lastAudioMs = nowMs;
    if (!began.empty())
        m_rules.unitsBeganTransmitting(began, nowMs);
}

void FleetFeed::tick(std::int64_t nowMs)
{
    // The end is dated at the last frame, not at now, so the rules measure the silence from the
    // last audio. For example, a 600 ms gap noticed at a tick reports m_lastAudioMs, not the
    // tick's time.
    if (m_transmitting && nowMs - m_lastAudioMs > kTransmissionGapMs) {
        m_transmitting = false;
        m_talking.reset();
        m_rules.transmissionEnded(m_lastAudioMs);
    }
    m_rules.tick(nowMs);
}

} // namespace kestrovin::alerts
