/*
 * Keeps each rule as a condition with a begin and an end, one per unit or one for the link or the
 * recording. Every input first calls advance to add up silence, then updates a unit's record and
 * begins or ends its conditions. When begin allows it and the settings cover the rule, an alert
 * goes to the sink. tick handles the two rules that depend on elapsed time, GPS loss and silence.
 * An input dated earlier than one already seen adds no time and doesn't move m_lastMs back.
 */
#include "alerts/alert_rules.h"

#include <algorithm>

namespace kestrovin::alerts {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60'000;

} // namespace

const char *kindName(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Offline:
        return "offline";
    case AlertKind::GpsLost:
        return "gps_lost";
    case AlertKind::Talking:
        return "talking";
    case AlertKind::Silent:
        return "silent";
    case AlertKind::LinkLost:
        return "link_lost";
    case AlertKind::LinkBack:
        return "link_back";
    case AlertKind::RecordingFailing:
        return "recording_failing";
    case AlertKind::RecordingResumed:
        return "recording_resumed";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to AlertKind.
    return "alert";
}

bool UnitSwitches::any() const
{
    return allUnits || std::any_of(units.begin(), units.end(), [](bool on) { return on; });
}

bool AlertSettings::anyUnitRule() const
{
    // Link and recording rules aren't unit rules. silentAfterMin alone isn't one either, because
    // Silent also needs watched units.
    return offline.any() || watch.any() || gpsLostAfterS > 0;
}

// The first start ever always fires; a later start fires only after at least kRearmMs clear. Ended
// at 10 000 and restarted at 35 000 gives 25 000 < 30 000, so there is no alert, and firedThisRun
// stays false, so that run's end says nothing.
bool AlertRules::Condition::begin(std::int64_t nowMs)
{
    // A begin while active is a repeat report of the same run, never a new alert.
    if (active)
        return false;
    active = true;
    const bool rearmed = !firedEver || !clearSince || nowMs - *clearSince >= kRearmMs;
    firedThisRun = rearmed;
    firedEver = firedEver || rearmed;
    return rearmed;
}

void AlertRules::Condition::end(std::int64_t nowMs)
{
    if (!active)
        return;
    active = false;
    // The rearm wait is counted from here.
    clearSince = nowMs;
}

AlertRules::AlertRules(const AlertSettings &settings, AlertSink sink)
    : m_settings(settings), m_sink(std::move(sink))
{
}

void AlertRules::setSettings(const AlertSettings &settings)
{
    m_settings = settings;
}

void AlertRules::raise(AlertKind kind, int unit, std::int64_t nowMs)
{
    if (m_sink)
        m_sink(Alert{kind, unit, nowMs});
}

void AlertRules::advance(std::int64_t nowMs)
{
    // Silence is counted only while the link is up: a Disconnect or a lost link pauses it.
    if (m_lastMs && nowMs > *m_lastMs && linkUp()) {
        const std::int64_t elapsed = nowMs - *m_lastMs;
        for (UnitRecord &unit : m_units) {
            if (!unit.transmitting)
                unit.silentMs += elapsed;
        }
    }
    // m_lastMs never goes back, so an out-of-order input can't undo time already counted.
    if (!m_lastMs || nowMs > *m_lastMs)
        m_lastMs = nowMs;
}

void AlertRules::stateReported(int unit, int state, std::int64_t nowMs)
{
    if (unit < 0 || unit >= kUnitCount)
        return;
    advance(nowMs);
    UnitRecord &record = m_units[static_cast<std::size_t>(unit)];
    const int old = record.state;
    record.state = state;

    // Offline fires only on entering offline; a repeated offline report finds the old state
    // offline and does nothing. Any other report ends the condition, whether or not it was
    // running.
    if (isOffline(state) && !isOffline(old)) {
        if (record.offline.begin(nowMs) && m_settings.offline.covers(unit))
            raise(AlertKind::Offline, unit, nowMs);
    } else if (!isOffline(state)) {
        record.offline.end(nowMs);
    }

    // unfixSince keeps the first unfix time across repeated unfix reports, and tick compares it
    // with the limit. A fixed report clears both the timer and the GPS condition.
    if (isGpsUnfix(state) && !record.unfixSince) {
        record.unfixSince = nowMs;
    } else if (!isGpsUnfix(state)) {
        record.unfixSince.reset();
        record.gpsLost.end(nowMs);
    }
}

void AlertRules::unitsBeganTransmitting(std::span<const int> units, std::int64_t nowMs)
{
    advance(nowMs);
    for (int unit : units) {
        if (unit < 0 || unit >= kUnitCount)
            continue;
        UnitRecord &record = m_units[static_cast<std::size_t>(unit)];
        // A unit already transmitting is left as it is, so joining twice raises nothing.
        if (record.transmitting)
            continue;
        record.transmitting = true;
        // Talking restarts the silence count and ends Silent, so a later quiet spell can fire
        // again once rearmed.
        record.silentMs = 0;
        record.silent.end(nowMs);
        if (record.talking.begin(nowMs) && m_settings.watch.covers(unit))
            raise(AlertKind::Talking, unit, nowMs);
    }
}

void AlertRules::transmissionEnded(std::int64_t nowMs)
{
    advance(nowMs);
    // The end is known only once the gap has passed: the silence since then counts already.
    const std::int64_t silentSince =
        m_lastMs && *m_lastMs > nowMs && linkUp() ? *m_lastMs - nowMs : 0;
    for (UnitRecord &record : m_units) {
        if (!record.transmitting)
            continue;
        record.transmitting = false;
        record.silentMs = silentSince;
        record.talking.end(nowMs);
    }
}

void AlertRules::connectedChanged(bool connected, std::int64_t nowMs)
{
    advance(nowMs);
    m_connected = connected;
    // Disconnecting ends the link run without a LinkBack, so a loss after reconnecting can fire
    // once rearmed.
    if (!connected) {
        // A link lost before the Disconnect is no longer the server's fault.
        m_linkLost = false;
        m_link.end(nowMs);
    }
}

void AlertRules::linkLost(std::int64_t nowMs)
{
    advance(nowMs);
    // A loss while disconnected or already lost is ignored. begin runs even with the link rule
    // off, so the run is tracked and nothing fires late if the rule is then switched on.
    if (!m_connected || m_linkLost)
        return;
    m_linkLost = true;
    if (m_link.begin(nowMs) && m_settings.link)
        raise(AlertKind::LinkLost, kNoUnit, nowMs);
}

void AlertRules::linkBack(std::int64_t nowMs)
{
    advance(nowMs);
    if (!m_linkLost)
        return;
    m_linkLost = false;
    // "Back" answers a "lost" the operator was told of, and only that.
    const bool told = m_link.firedThisRun && m_settings.link;
    m_link.end(nowMs);
    if (told)
        raise(AlertKind::LinkBack, kNoUnit, nowMs);
}

void AlertRules::recordingFailing(std::int64_t nowMs)
{
    advance(nowMs);
    // Recording alerts have no setting and fire whenever begin allows.
    if (m_recording.begin(nowMs))
        raise(AlertKind::RecordingFailing, kNoUnit, nowMs);
}

void AlertRules::recordingResumed(std::int64_t nowMs)
{
    advance(nowMs);
    // Only a failure that was itself announced gets a "resumed".
    if (!m_recording.active)
        return;
    const bool told = m_recording.firedThisRun;
    m_recording.end(nowMs);
    if (told)
        raise(AlertKind::RecordingResumed, kNoUnit, nowMs);
}

void AlertRules::tick(std::int64_t nowMs)
{
    advance(nowMs);
    // Limits are in milliseconds. With gpsLostAfterS 90, an unfix must be more than 90 000 ms old.
    const std::int64_t gpsLimitMs = m_settings.gpsLostAfterS * kMsPerSecond;
    const std::int64_t silentLimitMs = m_settings.silentAfterMin * kMsPerMinute;
    for (int unit = 0; unit < kUnitCount; ++unit) {
        UnitRecord &record = m_units[static_cast<std::size_t>(unit)];
        // GPS loss is judged only while connected. A begin refused during the rearm wait still
        // marks the condition active, so that run can't fire on a later tick.
        if (gpsLimitMs > 0 && m_connected && record.unfixSince && !record.gpsLost.active &&
            nowMs - *record.unfixSince > gpsLimitMs) {
            if (record.gpsLost.begin(nowMs))
                raise(AlertKind::GpsLost, unit, nowMs);
        }
        // silentMs counts only link-up time, so by the wall clock a unit may be quiet longer
        // before this fires.
        if (silentLimitMs > 0 && m_settings.watch.covers(unit) && !record.silent.active &&
            record.silentMs > silentLimitMs) {
            if (record.silent.begin(nowMs))
                raise(AlertKind::Silent, unit, nowMs);
        }
    }
}

} // namespace kestrovin::alerts
