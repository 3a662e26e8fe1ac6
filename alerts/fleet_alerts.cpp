#include "alerts/fleet_alerts.h"

#include <algorithm>
#include <vector>

namespace kestrovin::alerts {

static_assert(kUnitCount == fleet::kUnitCount);

void FleetAlerts::unitStateChanged(const fleet::UnitStateChanged &e)
{
    // The ageing turns "Offline" into 0: taken for news, it would end the outage and the
    // server's next "Offline" would start another.
    if (e.cause == fleet::StateCause::Server)
        m_rules.stateReported(e.unit, e.newState, m_clock.steadyMs());
}

void FleetAlerts::unitsTalking(const fleet::Transmission &t)
{
    // The rules skip units already talking, so a grown transmission may list them all again.
    std::vector<int> units;
    units.reserve(t.units.size());
    for (const fleet::TransmissionUnit &u : t.units)
        units.push_back(u.unit);
    if (!units.empty())
        m_rules.unitsBeganTransmitting(units, m_clock.steadyMs());
}

void FleetAlerts::transmissionEnded(const fleet::Transmission &t)
{
    // The tracker knows the end once the gap has passed; the silence began with the last audio.
    const std::int64_t sinceEndMs = std::max<std::int64_t>(0, m_clock.utcMs() - t.endUtcMs);
    m_rules.transmissionEnded(m_clock.steadyMs() - sinceEndMs);
}

void FleetAlerts::linkEvent(const fleet::LinkEvent &e)
{
    const std::int64_t nowMs = m_clock.steadyMs();
    switch (e.kind) {
    case fleet::LinkKind::Connect:
    case fleet::LinkKind::Disconnect:
        m_connected = e.kind == fleet::LinkKind::Connect;
        m_linkLost = false;
        m_rules.connectedChanged(m_connected, nowMs);
        break;
    case fleet::LinkKind::WatchdogRebind:
        // Without a Connect, nothing is expected from the server.
        if (m_connected && !m_linkLost) {
            m_linkLost = true;
            m_rules.linkLost(nowMs);
        }
        break;
    default:
        break;
    }
}

void FleetAlerts::recordingEvent(const fleet::RecordingEvent &e)
{
    if (e.kind == fleet::RecordingKind::Failing)
        m_rules.recordingFailing(m_clock.steadyMs());
    else if (e.kind == fleet::RecordingKind::Resumed)
        m_rules.recordingResumed(m_clock.steadyMs());
}

void FleetAlerts::serverHeard()
{
    if (!m_linkLost)
        return;
    m_linkLost = false;
    m_rules.linkBack(m_clock.steadyMs());
}

} // namespace kestrovin::alerts
