#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The log's transmissions on the replay's time line, and where in the recording the audio of
// any moment of one lies. Qt-free.
namespace kestrovin::replay {

// Samples of a recording part's data chunk (8 kHz mono s16); an empty path: the part is gone.
struct AudioSlice
{
    std::string path;
    std::int64_t firstSample = 0;
    std::int64_t samples = 0;
};

struct ReplayTransmission
{
    std::int64_t id = 0;
    std::int64_t startUtcMs = 0;
    std::int64_t endUtcMs = 0;
    std::vector<int> units;         // indices 0-23
    std::vector<AudioSlice> slices; // in order; several when a part rolled over during it
};

class TransmissionTimeline
{
public:
    static constexpr std::int64_t kSamplesPerSecond = 8000;

    // Kept in order of start; a transmission may come in any order. One with a known id
    // replaces it (a transmission still open when it was read has grown since).
    void add(ReplayTransmission transmission);
    void clear() { m_transmissions.clear(); }

    const std::vector<ReplayTransmission> &all() const { return m_transmissions; }
    // The transmission that plays at this moment, if any.
    const ReplayTransmission *at(std::int64_t utcMs) const;
    // The first transmission that starts after this moment.
    const ReplayTransmission *nextAfter(std::int64_t utcMs) const;
    // The last transmission that starts before this moment: from inside one, its own start.
    const ReplayTransmission *lastBefore(std::int64_t utcMs) const;
    const ReplayTransmission *byId(std::int64_t id) const;
    // Units (indices) that transmitted at least once.
    std::vector<int> units() const;

    // The transmission's audio from this moment on: its slices with the time since its start
    // taken off, across parts.
    static std::vector<AudioSlice> audioFrom(const ReplayTransmission &transmission,
                                             std::int64_t utcMs);

private:
    std::vector<ReplayTransmission> m_transmissions;
};

} // namespace kestrovin::replay
