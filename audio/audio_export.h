#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exports stretches of the recording into one audio file. Qt-free: WAV and FLAC through
// libsndfile, Ogg Opus through libopus and libogg; may run on any thread (it shares nothing).
namespace kestrovin::audio_export {

// Samples of a recording part's data chunk (8 kHz mono s16).
struct Slice
{
    std::string path;
    std::int64_t firstSample = 0;
    std::int64_t samples = 0;
};

// Units' numbers and names, start time.
struct Tags
{
    std::string title;
    std::string artist;
    std::string comment;
    std::string date;
};

// Writes the slices in order into outPath: WAV, FLAC or Ogg Opus by its suffix (.wav, .flac,
// .opus/.ogg). Returns an empty string on success, otherwise a message for the user.
// The file appears complete or not at all: it is written beside outPath under a temporary
// name and renamed over it at the end, so a failed export leaves an existing file as it was.
std::string exportSlices(const std::vector<Slice> &slices, const std::string &outPath,
                         const Tags &tags);

} // namespace kestrovin::audio_export
