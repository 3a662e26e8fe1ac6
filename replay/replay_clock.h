#pragma once

#include "replay/transmission_timeline.h"

#include <array>
#include <cstdint>

namespace kestrovin::replay {

// Where the replay's playhead is and how it moves: paused, or playing at 1-20 times real time,
// or ("transmissions only") playing each transmission at 1x and jumping to the start of the
// next one. It owns no timer: advance() is given the time that passed. Qt-free.
class ReplayClock
{
public:
    static constexpr std::array<int, 5> kSpeeds = {1, 2, 5, 10, 20};

    void setRange(std::int64_t firstUtcMs, std::int64_t lastUtcMs);
    std::int64_t firstUtcMs() const { return m_first; }
    std::int64_t lastUtcMs() const { return m_last; }

    // Moves the playhead (kept within the range); playing goes on from there.
    void seek(std::int64_t utcMs);
    std::int64_t position() const { return m_position; }

    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    void setSpeed(int speed); // one of kSpeeds
    int speed() const { return m_speed; }
    void setTransmissionsOnly(bool on) { m_transmissionsOnly = on; }
    bool transmissionsOnly() const { return m_transmissionsOnly; }
    // The speed the playhead moves at now: 1 in transmissions-only mode.
    int effectiveSpeed() const { return m_transmissionsOnly ? 1 : m_speed; }

    // Moves the playhead on by `elapsedMs` of real time; stops at the end of the log.
    void advance(std::int64_t elapsedMs, const TransmissionTimeline &timeline);

private:
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
    std::int64_t m_position = 0;
    int m_speed = 1;
    bool m_playing = false;
    bool m_transmissionsOnly = false;
};

} // namespace kestrovin::replay
