/*
 * Keeps the replay playhead inside a range and moves it. setRange and seek clamp the position, and
 * setPlaying will not start at the end. advance turns elapsed real time into movement: scaled by
 * the speed, or, in transmissions-only mode, spent only inside transmissions, jumping over the
 * gaps. Reaching the range's end clears playing.
 */
#include "replay/replay_clock.h"

#include <algorithm>

namespace kestrovin::replay {

void ReplayClock::setRange(std::int64_t firstUtcMs, std::int64_t lastUtcMs)
{
    m_first = firstUtcMs;
    // A last time before the first collapses the range to one moment, so the clamps below never
    // get a low bound above the high one.
    m_last = std::max(firstUtcMs, lastUtcMs);
    m_position = std::clamp(m_position, m_first, m_last);
}

void ReplayClock::seek(std::int64_t utcMs)
{
    m_position = std::clamp(utcMs, m_first, m_last);
}

void ReplayClock::setPlaying(bool playing)
{
    // Play is refused at the end: with position 1000 and last 1000, playing stays false.
    m_playing = playing && m_position < m_last;
}

void ReplayClock::setSpeed(int speed)
{
    if (std::find(kSpeeds.begin(), kSpeeds.end(), speed) != kSpeeds.end())
        m_speed = speed;
}

void ReplayClock::advance(std::int64_t elapsedMs, const TransmissionTimeline &timeline)
{
    if (!m_playing || elapsedMs <= 0)
        return;
    if (!m_transmissionsOnly) {
        m_position = std::min(m_last, m_position + elapsedMs * m_speed);
    } else {
        // Time left to play goes through the transmissions in turn; the gaps between them
        // take none.
        std::int64_t left = elapsedMs;
        while (left > 0) {
            const ReplayTransmission *now = timeline.at(m_position);
            if (!now) {
                const ReplayTransmission *next = timeline.nextAfter(m_position);
                if (!next || next->startUtcMs > m_last) {
                    m_position = m_last;
                    break;
                }
                // A jump starts the next one at its very beginning, with its audio.
                m_position = next->startUtcMs;
                break;
            }
            // Takes only what is left of the current transmission. For example, with 40 ms left
            // and 25 ms to its end, it steps 25 and the next pass looks up what is at the new
            // position.
            const std::int64_t step = std::min(left, now->endUtcMs - m_position);
            m_position += step;
            left -= step;
        }
        m_position = std::min(m_position, m_last);
    }
    if (m_position >= m_last)
        m_playing = false;
}

} // namespace kestrovin::replay
