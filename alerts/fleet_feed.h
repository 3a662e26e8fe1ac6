#pragma once

#include "alerts/alert_rules.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

namespace kestrovin::alerts {

// Turns what the window sees (datagrams, state words, audio frames, its watchdog, its ticks)
// into the rules' inputs: the states the server reported, transmissions and the link's
// coming and going. Qt-free; times are steady milliseconds.
class FleetFeed
{
public:
    // Audio frames further apart than this belong to two transmissions.
    static constexpr std::int64_t kTransmissionGapMs = 500;

    explicit FleetFeed(AlertRules &rules) : m_rules(rules) {}

    void connectedChanged(bool connected, std::int64_t nowMs);
    // Any datagram from the server, processed or not.
    void datagramArrived(std::int64_t nowMs);
    // The receive watchdog binds the socket again: nothing came for its whole period.
    void watchdogFired(std::int64_t nowMs);
    // The eight states a state word carried for unit group `group` (0-2).
    void stateWordApplied(int group, std::span<const std::int16_t> unitStates, std::int64_t nowMs);
    // An audio frame, with every unit's state once its state word is applied.
    void audioFrame(std::span<const std::int16_t> unitStates, std::int64_t nowMs);
    void recordingFailing(std::int64_t nowMs) { m_rules.recordingFailing(nowMs); }
    void recordingResumed(std::int64_t nowMs) { m_rules.recordingResumed(nowMs); }
    void tick(std::int64_t nowMs);

private:
    AlertRules &m_rules;
    bool m_connected = false;
    bool m_linkLost = false;
    bool m_transmitting = false;
    std::int64_t m_lastAudioMs = 0;
    std::bitset<kUnitCount> m_talking; // units RX active in the open transmission
};

} // namespace kestrovin::alerts
