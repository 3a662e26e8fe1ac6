/*
 * Keeps transmissions in a vector sorted by start time and answers time queries by binary search
 * over it. add first removes any entry with the same id, then inserts after all entries with an
 * equal start. audioFrom turns a time offset into a sample count at 8000 per second and skips that
 * many samples across the slices.
 */
#include "replay/transmission_timeline.h"

#include <algorithm>
#include <bitset>

namespace kestrovin::replay {

void TransmissionTimeline::add(ReplayTransmission transmission)
{
    const auto known =
        std::find_if(m_transmissions.begin(), m_transmissions.end(),
                     [&](const ReplayTransmission &t) { return t.id == transmission.id; });
    if (known != m_transmissions.end())
        m_transmissions.erase(known);
    // upper_bound keeps transmissions with equal starts in arrival order.
    const auto at = std::upper_bound(
        m_transmissions.begin(), m_transmissions.end(), transmission.startUtcMs,
        [](std::int64_t start, const ReplayTransmission &t) { return start < t.startUtcMs; });
    m_transmissions.insert(at, std::move(transmission));
}

const ReplayTransmission *TransmissionTimeline::at(std::int64_t utcMs) const
{
    // The last one to start at or before the moment; an earlier, longer one may still cover
    // it when two overlap, but a transmission is one run of frames, so they do not.
    const auto after = std::upper_bound(
        m_transmissions.begin(), m_transmissions.end(), utcMs,
        [](std::int64_t t, const ReplayTransmission &x) { return t < x.startUtcMs; });
    if (after == m_transmissions.begin())
        return nullptr;
    const ReplayTransmission &t = *std::prev(after);
    // The end is exclusive: at exactly endUtcMs, nothing plays.
    return utcMs < t.endUtcMs ? &t : nullptr;
}

const ReplayTransmission *TransmissionTimeline::nextAfter(std::int64_t utcMs) const
{
    // Strictly after: a transmission that starts exactly at utcMs is not returned.
    const auto after = std::upper_bound(
        m_transmissions.begin(), m_transmissions.end(), utcMs,
        [](std::int64_t t, const ReplayTransmission &x) { return t < x.startUtcMs; });
    return after == m_transmissions.end() ? nullptr : &*after;
}

const ReplayTransmission *TransmissionTimeline::lastBefore(std::int64_t utcMs) const
{
    // The entry before the first start at or after utcMs; at a transmission's exact start, this is
    // the one before it.
    const auto atOrAfter = std::lower_bound(
        m_transmissions.begin(), m_transmissions.end(), utcMs,
        [](const ReplayTransmission &x, std::int64_t t) { return x.startUtcMs < t; });
    return atOrAfter == m_transmissions.begin() ? nullptr : &*std::prev(atOrAfter);
}

const ReplayTransmission *TransmissionTimeline::byId(std::int64_t id) const
{
    const auto found = std::find_if(m_transmissions.begin(), m_transmissions.end(),
                                    [id](const ReplayTransmission &t) { return t.id == id; });
    return found == m_transmissions.end() ? nullptr : &*found;
}

std::vector<int> TransmissionTimeline::units() const
{
    // Indices outside 0-63 are dropped; the result is ascending and has no duplicates.
    std::bitset<64> seen;
    for (const auto &t : m_transmissions)
        for (int unit : t.units)
            if (unit >= 0 && unit < 64)
                seen.set(static_cast<std::size_t>(unit));
    std::vector<int> out;
    for (int unit = 0; unit < 64; ++unit)
        if (seen.test(static_cast<std::size_t>(unit)))
            out.push_back(unit);
    return out;
}

std::vector<AudioSlice> TransmissionTimeline::audioFrom(const ReplayTransmission &transmission,
                                                        std::int64_t utcMs)
{
    // With start 10000 and utcMs 10250, 250 ms becomes 2000 samples. A moment before the start
    // skips nothing.
    std::int64_t skip =
        std::max<std::int64_t>(0, utcMs - transmission.startUtcMs) * kSamplesPerSecond / 1000;
    std::vector<AudioSlice> out;
    for (const AudioSlice &slice : transmission.slices) {
        // With slices 1500 and 4000 samples long and skip 2000, the first is dropped and the
        // second starts 500 in with 3500 left. Past the end, the result is empty.
        if (skip >= slice.samples) {
            skip -= slice.samples;
            continue;
        }
        out.push_back({slice.path, slice.firstSample + skip, slice.samples - skip});
        skip = 0;
    }
    return out;
}

} // namespace kestrovin::replay
