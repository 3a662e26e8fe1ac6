#pragma once

#include "base/clock.h"
#include "base/fleet_events.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrovin::fleet {

// Turns what the window sees (unit lists, state words, frames placed in the recording, link
// and recording happenings, ticks) into fleet events. It keeps the previous snapshot of the
// fleet, so that only changes are published, and decides where a transmission begins and ends:
// a run of audio frames with no gap longer than kGapLimitMs between two arrivals, ended at
// once by a Disconnect. Qt-free; the window's thread owns it. It reads the clock when a value
// is needed and owns no timer: tick() is called by the window's 100 ms timer.
class FleetTracker
{
public:
    static constexpr std::int64_t kGapLimitMs = 500;

    FleetTracker(const Clock &clock, FleetObserver &events);

    // The 24 unit entries of a unit list: a unit whose position differs from the last one
    // known is published as moved.
    void unitEntries(std::span<const std::string> entries);
    // The 24 states after a state word or the silence mask; each difference is published.
    void unitStates(std::span<const std::int16_t> states, StateCause cause);
    // One frame of audio, after its state word has been applied.
    void audioFrame(const FramePlacement &placement);
    // Stamps and publishes a link event. A Disconnect first ends the open transmission.
    void link(LinkKind kind, std::int64_t value = 0, std::string text = {});
    // Stamps and publishes an event of the recorder.
    void recording(RecordingEvent event);
    // Ends a transmission whose gap has grown past the limit; publishes a grown one.
    void tick();
    // Shut-down: ends the open transmission.
    void finish();

    const std::optional<Transmission> &openTransmission() const { return m_open; }

private:
    void begin(std::int64_t utcMs);
    void end();
    void addUnit(int unit);
    void addRxActiveUnits();

    const Clock &m_clock;
    FleetObserver &m_events;
    std::array<std::int16_t, kUnitCount> m_states{};
    std::array<std::string, kUnitCount> m_entries;
    std::array<std::optional<GeoPosition>, kUnitCount> m_positions;
    std::array<std::optional<GeoPosition>, kUnitCount> m_positionsAtStart;
    std::optional<Transmission> m_open;
    std::bitset<kUnitCount> m_rxSinceLastFrame; // became "RX active" after the last frame
    std::int64_t m_lastFrameSteadyMs = 0;
    std::uint64_t m_nextId = 1;
    bool m_grown = false; // the open transmission changed since it was last published
};

} // namespace kestrovin::fleet
