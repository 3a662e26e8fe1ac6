/*
 * Turns the viewer's raw inputs into fleet events. Unit entries and state words are compared with
 * the last ones seen, and only changes are published. Audio frames are grouped into transmissions:
 * a frame opens one if none is open or the last frame is more than kGapLimitMs of steady time old.
 * tick, finish and a Disconnect close the open one. Units that are RX active, or became so since
 * the last frame, join with their position at its start.
 */
#include "base/fleet_tracker.h"

#include "base/pcm_format.h"

#include <algorithm>
#include <utility>

namespace kestrovin::fleet {

FleetTracker::FleetTracker(const Clock &clock, FleetObserver &events)
    : m_clock(clock), m_events(events)
{
}

void FleetTracker::unitEntries(std::span<const std::string> entries)
{
    // Entries past 24 are ignored. The clock is read once, on the first change, so all moves from
    // one call share a time.
    const std::size_t count = std::min<std::size_t>(entries.size(), kUnitCount);
    std::int64_t utcMs = -1;
    for (std::size_t unit = 0; unit < count; ++unit) {
        if (entries[unit] == m_entries[unit])
            continue;
        m_entries[unit] = entries[unit];
        // A new text with the same position (a field's spacing) is no move.
        auto position = unitPositionOf(entries[unit]);
        if (position == m_positions[unit])
            continue;
        m_positions[unit] = position;
        if (utcMs < 0)
            utcMs = m_clock.utcMs();
        m_events.unitMoved({utcMs, static_cast<int>(unit), position});
    }
}

void FleetTracker::unitStates(std::span<const std::int16_t> states, StateCause cause)
{
    const std::size_t count = std::min<std::size_t>(states.size(), kUnitCount);
    std::int64_t utcMs = -1;
    for (std::size_t unit = 0; unit < count; ++unit) {
        const std::int16_t old = m_states[unit];
        if (states[unit] == old)
            continue;
        m_states[unit] = states[unit];
        if (utcMs < 0)
            utcMs = m_clock.utcMs();
        m_events.unitStateChanged({utcMs, static_cast<int>(unit), old, states[unit], cause});
        // A unit that turns RX active and back again before the next frame is remembered here, so
        // it still counts as a talker.
        if (isRxActive(states[unit]) && !isRxActive(old))
            m_rxSinceLastFrame.set(unit);
    }
}

void FleetTracker::audioFrame(const FramePlacement &placement)
{
    const std::int64_t steadyMs = m_clock.steadyMs();
    const std::int64_t utcMs = m_clock.utcMs();
    // The gap is checked here as well as in tick, so a frame after a long silence starts a new
    // transmission even if no tick ran in between.
    if (m_open && steadyMs - m_lastFrameSteadyMs > kGapLimitMs)
        end();
    m_lastFrameSteadyMs = steadyMs;
    if (!m_open) {
        begin(utcMs);
    } else {
        addRxActiveUnits();
        m_grown = true;
    }

    Transmission &t = *m_open;
    // End time is this frame's arrival plus its length: 160 samples at 8000 per second add 20 ms.
    t.endUtcMs = utcMs + placement.samples * 1000 / pcm::kSampleRate;
    if (!placement.stored)
        return; // its time counts, but there is no audio to point at
    if (!t.slices.empty()) {
        AudioSlice &last = t.slices.back();
        // Consecutive frames in the same part merge into one slice: a slice from 0 with 160
        // samples absorbs a frame at 160 and becomes 320 long. A different part starts a new
        // slice.
        if (last.part == placement.part &&
            last.firstSample + last.samples == placement.firstSample) {
            last.samples += placement.samples;
            return;
        }
    }
    t.slices.push_back({placement.part, placement.firstSample, placement.samples});
}

void FleetTracker::begin(std::int64_t utcMs)
{
    m_open = Transmission{};
    m_open->id = m_nextId++;
    m_open->startUtcMs = utcMs;
    m_open->endUtcMs = utcMs;
    m_positionsAtStart = m_positions;
    // Who became "RX active" before this frame, but is no longer, talked before it began.
    m_rxSinceLastFrame.reset();
    addRxActiveUnits();
    m_grown = false;
    m_events.transmissionBegan(*m_open);
}

void FleetTracker::addRxActiveUnits()
{
    for (int unit = 0; unit < kUnitCount; ++unit)
        if (isRxActive(m_states[unit]) || m_rxSinceLastFrame.test(unit))
            addUnit(unit);
    m_rxSinceLastFrame.reset();
}

void FleetTracker::addUnit(int unit)
{
    auto &units = m_open->units;
    const auto known = std::find_if(units.begin(), units.end(),
                                    [unit](const TransmissionUnit &u) { return u.unit == unit; });
    // Each unit appears once, with the position it had when the transmission began, not where it
    // is now.
    if (known == units.end())
        units.push_back({unit, m_positionsAtStart[unit]});
}

void FleetTracker::end()
{
    if (!m_open)
        return;
    // The transmission is cleared before it is published, so the next frame begins a new one with
    // a fresh id.
    Transmission ended = std::move(*m_open);
    m_open.reset();
    m_rxSinceLastFrame.reset();
    m_grown = false;
    ended.ended = true;
    m_events.transmissionEnded(ended);
}

void FleetTracker::link(LinkKind kind, std::int64_t value, std::string text)
{
    if (kind == LinkKind::Disconnect)
        end(); // no audio is taken after a Disconnect
    m_events.linkEvent({m_clock.utcMs(), kind, value, std::move(text)});
}

void FleetTracker::recording(RecordingEvent event)
{
    event.utcMs = m_clock.utcMs();
    m_events.recordingEvent(event);
}

void FleetTracker::tick()
{
    if (!m_open)
        return;
    if (m_clock.steadyMs() - m_lastFrameSteadyMs > kGapLimitMs) {
        end();
    } else if (m_grown) {
        m_grown = false;
        m_events.transmissionUpdated(*m_open);
    }
}

void FleetTracker::finish()
{
    end();
}

} // namespace kestrovin::fleet
