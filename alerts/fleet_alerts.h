#pragma once

#include "alerts/alert_rules.h"
#include "base/clock.h"
#include "base/fleet_events.h"

namespace kestrovin::alerts {

// Feeds the alert rules from the fleet's events: the states the server reported (the window's
// ageing after a silence is no news), the units of each transmission, the user's Connect and
// Disconnect, the watchdog and the recording's failures. Times are the clock's steady reading
// when an event arrives; only a transmission's end lies in the past, at the end of its audio.
// Qt-free; the window's thread makes every call.
class FleetAlerts final : public fleet::FleetObserver
{
public:
    FleetAlerts(AlertRules &rules, const Clock &clock) : m_rules(rules), m_clock(clock) {}

    void unitStateChanged(const fleet::UnitStateChanged &e) override;
    void transmissionBegan(const fleet::Transmission &t) override { unitsTalking(t); }
    void transmissionUpdated(const fleet::Transmission &t) override { unitsTalking(t); }
    void transmissionEnded(const fleet::Transmission &t) override;
    void linkEvent(const fleet::LinkEvent &e) override;
    void recordingEvent(const fleet::RecordingEvent &e) override;

    // A datagram from the server. After the watchdog gave up on the link, it is back. No event
    // says so: a datagram that changes nothing publishes nothing.
    void serverHeard();
    // Runs the rules that fire after a while.
    void tick() { m_rules.tick(m_clock.steadyMs()); }

private:
    void unitsTalking(const fleet::Transmission &t);

    AlertRules &m_rules;
    const Clock &m_clock;
    bool m_connected = false;
    bool m_linkLost = false;
};

} // namespace kestrovin::alerts
