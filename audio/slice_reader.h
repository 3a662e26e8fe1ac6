#pragma once

#include "audio/audio_export.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrovin::audio_export {

// Reads a list of slices of recording parts, in order, as one stream of samples. A part may
// still be growing: its samples are found from the data chunk's position and bounded by the
// file's length, never by the header's sizes, which lag behind while a part is recorded.
// A slice that reaches past what its file holds is an error, not silence. Qt-free.
class SliceReader
{
public:
    explicit SliceReader(std::vector<Slice> slices);
    ~SliceReader();
    SliceReader(const SliceReader &) = delete;
    SliceReader &operator=(const SliceReader &) = delete;

    // Opens every part and checks that each slice lies within it, so that nothing is played
    // or written for a list that cannot be read whole. False with error() set otherwise.
    bool check();

    // Fills `out` with the next samples; returns how many (0 at the end or on an error).
    std::size_t read(std::span<std::int16_t> out);

    std::int64_t totalSamples() const { return m_total; }
    bool atEnd() const { return m_next >= m_slices.size(); }
    const std::string &error() const { return m_error; }

private:
    struct Part
    {
        int fd = -1;
        std::int64_t dataOffset = 0; // bytes from the file's start to the first sample
    };

    bool openPart(const std::string &path, Part &part);
    bool fail(std::string message);

    std::vector<Slice> m_slices;
    std::vector<Part> m_parts; // one per slice; slices of the same file share nothing
    std::size_t m_next = 0;    // slice being read
    std::int64_t m_done = 0;   // samples of that slice read so far
    std::int64_t m_total = 0;
    std::string m_error;
};

} // namespace kestrovin::audio_export
